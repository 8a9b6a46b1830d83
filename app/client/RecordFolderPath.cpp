/*
 * Splits a record's folder path and rebuilds it for display with single slashes, "a\\b//c"
 * becoming "a/b/c".
 */
#include "RecordFolderPath.h"

namespace record_folder_path {

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

// The names are views into the caller's text, so that text must outlive them.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> names;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

std::string DisplayText(std::string_view path) {
  const std::vector<std::string_view> names = Components(path);
  // A path of separators alone has no name but still shows as the root.
  if (names.empty()) return path.empty() ? std::string() : std::string("/");
  std::string text = IsSeparator(path.front()) ? "/" : "";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += '/';
    text += names[i];
  }
  if (IsSeparator(path.back())) text += '/';
  return text;
}

}  // namespace record_folder_path
