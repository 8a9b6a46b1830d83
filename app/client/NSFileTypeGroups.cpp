/*
 * Maps group names and suffixes to one group index, and that index to extension lists and
 * identifier rows. The extension lists are borrowed from MyExtensions, while the identifier rows
 * live here. Names match exactly, case included.
 */
#include "NSFileTypeGroups.h"

#include "NSStringMyExtensions.h"

namespace file_type_groups {

std::optional<int> ListedGroupIndex(std::string_view groupName) {
  for (int group = 0; group < 5; ++group)
    if (groupName == kGroupNames[group]) return group;
  return std::nullopt;
}

// The shell's type groups hold the lists, in the same order as the named groups here.
const std::vector<std::string>& ExtensionList(int group) {
  // An index past the shell's groups makes at() throw; a negative one turns into a huge size_t and
  // throws too.
  return MyExtensions::FileTypeGroups().at(static_cast<size_t>(group)).extensions;
}

std::optional<int> GroupOfSuffix(std::string_view suffix) {
  const std::optional<size_t> group = MyExtensions::FileTypeGroupIndex(suffix);
  if (!group) return std::nullopt;
  return static_cast<int>(*group);
}

const std::vector<std::string>& IdentifierRow(std::string_view groupName) {
  static const std::array<std::vector<std::string>, 6> rows = {
      std::vector<std::string>{"FILE_TYPE_PNG", "FILE_TYPE_GIF", "FILE_TYPE_JPG", "FILE_TYPE_BMP", "FILE_TYPE_ICON",
                               "FILE_TYPE_CAD", "FILE_TYPE_CAMERA", "FILE_TYPE_RIFF"},
      {"FILE_TYPE_OFFICE", "FILE_TYPE_ZIP", "FILE_TYPE_SQLite", "FILE_TYPE_TEXT", "FILE_TYPE_PDF", "FILE_TYPE_PSD"},
      {"FILE_TYPE_CAB", "FILE_TYPE_RAR", "FILE_TYPE_GZIP", "FILE_TYPE_7Z", "FILE_TYPE_ZIP", "FILE_TYPE_ISO"},
      {"FILE_TYPE_MP3", "FILE_TYPE_AMR", "FILE_TYPE_OGG"},
      {"FILE_TYPE_MOV"},
      {"FILE_TYPE_OUTLOOK", "FILE_TYPE_PE", "FILE_TYPE_SWF6", "FILE_TYPE_COMMON"},
  };
  // "AUDIO" gives 3, the row starting with FILE_TYPE_MP3; "OTHER" gives no index and falls to row
  // 5.
  return rows[ListedGroupIndex(groupName).value_or(kOtherGroup)];
}

}  // namespace file_type_groups
