/*
 * Translates between a volume's kind and type strings and the file system they name, in both
 * directions, by walking one table from its top.
 */
#include "VolumeKinds.h"

#include <array>

bool AnyVolumeType(const std::string&) { return true; }
bool IsFAT32VolumeType(const std::string& volumeType) { return volumeType == kFAT32VolumeType; }
bool IsOtherThanFAT32VolumeType(const std::string& volumeType) { return volumeType != kFAT32VolumeType; }

namespace {
constexpr std::array<VolumeKindRow, 5> kRows = {{
    {VolumeFileSystem::FAT32, "msdos", IsFAT32VolumeType},
    {VolumeFileSystem::FAT16, "msdos", IsOtherThanFAT32VolumeType},
    {VolumeFileSystem::ExFAT, "exfat", AnyVolumeType},
    {VolumeFileSystem::NTFS, "ntfs", AnyVolumeType},
    {VolumeFileSystem::Unknown, "", nullptr},
}};
}  // namespace

const VolumeKindRow& VolumeKindOf(VolumeFileSystem fileSystem) {
  for (const VolumeKindRow& row : kRows) {
    if (row.fileSystem == fileSystem) return row;
  }
  // The last row must stay Unknown: it is the answer for a value without a row.
  return kRows.back();
}

VolumeFileSystem FileSystemOfVolume(const std::string& kind, const std::string& volumeType) {
  for (const VolumeKindRow& row : kRows) {
    // The type settles "msdos": "MS-DOS (FAT32)" gives FAT32, every other type, even an empty one,
    // gives FAT16. The Unknown row has no test to call, hence the null check first.
    if (row.acceptsVolumeType != nullptr && kind == row.kind && row.acceptsVolumeType(volumeType)) {
      return row.fileSystem;
    }
  }
  return VolumeFileSystem::Unknown;
}
