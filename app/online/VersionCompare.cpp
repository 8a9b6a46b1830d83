/*
 * Decides whether one dotted version is newer than another by splitting both into numbers, so that
 * 6.10 ranks above 6.9.
 */
#include "VersionCompare.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// The result has at least one entry: an empty text gives {0}, "6.2b3" gives {6, 2} and "6." gives
// {6, 0}.
std::vector<uint64_t> Components(std::string_view text) {
  std::vector<uint64_t> components;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string_view piece =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    uint64_t value = 0;
    for (size_t i = 0; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); ++i) {
      if (value > (UINT64_MAX - 9) / 10) break;
      value = value * 10 + static_cast<uint64_t>(piece[i] - '0');
    }
    components.push_back(value);
    if (dot == std::string_view::npos) return components;
    start = dot + 1;
  }
}

}  // namespace

bool isVersionBiggerThanVersion(std::string_view candidate, std::string_view reference) {
  const std::vector<uint64_t> c = Components(candidate);
  const std::vector<uint64_t> r = Components(reference);
  const size_t common = std::min(c.size(), r.size());
  for (size_t i = 0; i < common; ++i) {
    if (c[i] != r[i]) return c[i] > r[i];
  }
  // Reached when the shared components are equal: 6.2.1 is newer than 6.2, but 6.2.0 is not. A
  // longer reference leaves nothing to check and gives false.
  for (size_t i = common; i < c.size(); ++i) {
    if (c[i] > 0) return true;
  }
  return false;
}
