#pragma once
// The six type groups of a scan request: their names, the extension lists that filter
// deleted-file records (the shell's type groups), and the handler identifiers a request carries.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_type_groups {

inline constexpr std::array<const char*, 6> kGroupNames = {"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"};
inline constexpr int kOtherGroup = 5;

// Index 0..4 of a named group with an extension list; nullopt for "OTHER" and unknown names.
std::optional<int> ListedGroupIndex(std::string_view groupName);

// The extension list of group 0..4, each entry lower case with its dot (".jpg"), stored order.
const std::vector<std::string>& ExtensionList(int group);

// Group 0..4 whose list holds `suffix` (lower case, with its dot); nullopt when none does.
std::optional<int> GroupOfSuffix(std::string_view suffix);

// The handler identifiers of a group name ("OTHER" and unknown names give the last row).
const std::vector<std::string>& IdentifierRow(std::string_view groupName);

}  // namespace file_type_groups
