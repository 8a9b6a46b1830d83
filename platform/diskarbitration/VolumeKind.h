#pragma once

#include <optional>
#include <string>

namespace diskarbitration {

// DiskArbitration's kind ("msdos", "exfat", ...) and type text ("MS-DOS (FAT32)", ...).
struct VolumeKindName {
  std::string kind;
  std::string type;
};

// Maps a blkid file-system type and version to DiskArbitration's names; nothing for an empty type.
std::optional<VolumeKindName> MapFileSystem(const std::string& blkidType, const std::string& blkidVersion);

}  // namespace diskarbitration
