#pragma once
// The folder path of a found file as the service writes it: NTFS records separate folders with
// "\", FAT and exFAT records with "/", and some records hold empty components ("//"). The
// record text stays as it came (scan records store it); these read it as a list of folders.

#include <string>
#include <string_view>
#include <vector>

namespace record_folder_path {

// The non-empty folder names of the path, in order, split at "/" and at "\".
std::vector<std::string_view> Components(std::string_view path);

// The path as shown: its folder names joined with "/", led by "/" when the record's path starts
// at a root and ended by "/" when it names a folder; "/" alone when it has no folder name.
std::string DisplayText(std::string_view path);

}  // namespace record_folder_path
