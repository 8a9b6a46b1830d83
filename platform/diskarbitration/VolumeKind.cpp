/*
 * Translates blkid's file system names into DiskArbitration's by a chain of exact, case-sensitive
 * comparisons.
 */
#include "VolumeKind.h"

namespace diskarbitration {

std::optional<VolumeKindName> MapFileSystem(const std::string& blkidType, const std::string& blkidVersion) {
  if (blkidType.empty()) return std::nullopt;
  if (blkidType == "vfat" || blkidType == "msdos") {
    // The scanners tell FAT32 from everything else; FAT12 is read like FAT16.
    if (blkidVersion == "FAT32") return VolumeKindName{"msdos", "MS-DOS (FAT32)"};
    // Also taken when the version is empty or unknown.
    return VolumeKindName{"msdos", "MS-DOS (FAT16)"};
  }
  if (blkidType == "exfat") return VolumeKindName{"exfat", "ExFAT"};
  if (blkidType == "ntfs" || blkidType == "ntfs3") return VolumeKindName{"ntfs", "Windows NT File System (NTFS)"};
  if (blkidType == "hfsplus") return VolumeKindName{"hfs", "Mac OS Extended"};
  if (blkidType == "hfs") return VolumeKindName{"hfs", "Mac OS Standard"};
  if (blkidType == "apfs") return VolumeKindName{"apfs", "APFS"};
  // An unlisted type serves as both kind and text: "ext4" gives "ext4" twice.
  return VolumeKindName{blkidType, blkidType};
}

}  // namespace diskarbitration
