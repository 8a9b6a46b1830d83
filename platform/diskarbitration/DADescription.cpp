/*
 * Typed lookups in a disk description, where a missing key and a value of the wrong type both give
 * nothing.
 */
#include "DADescription.h"

namespace diskarbitration {

std::optional<std::string> DAText(const DADescription& description, const std::string& key) {
  auto found = description.find(key);
  if (found == description.end()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
  return std::nullopt;
}

std::optional<int64_t> DANumber(const DADescription& description, const std::string& key) {
  auto found = description.find(key);
  if (found == description.end()) return std::nullopt;
  if (const auto* number = std::get_if<int64_t>(&found->second)) return *number;
  // Flags read as numbers, but numbers are not turned into text, nor text into numbers.
  if (const auto* flag = std::get_if<bool>(&found->second)) return *flag ? 1 : 0;
  return std::nullopt;
}

}  // namespace diskarbitration
