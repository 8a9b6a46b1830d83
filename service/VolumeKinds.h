#pragma once
// The volume kinds and types of the disk descriptions ("msdos" with "MS-DOS (FAT32)", "exfat",
// "ntfs") and the file system each names: the one place that maps them, for the scanners and
// the recovery writers alike.

#include <string>

enum class VolumeFileSystem { Unknown, FAT16, FAT32, ExFAT, NTFS };

// The volume type that tells FAT32 from FAT16 on an "msdos" volume.
inline constexpr const char* kFAT32VolumeType = "MS-DOS (FAT32)";

using VolumeTypeTest = bool (*)(const std::string& volumeType);
bool AnyVolumeType(const std::string& volumeType);
bool IsFAT32VolumeType(const std::string& volumeType);
bool IsOtherThanFAT32VolumeType(const std::string& volumeType);

// The kind (compared exactly, with its case) and the type test that name a file system.
struct VolumeKindRow {
  VolumeFileSystem fileSystem;
  const char* kind;
  VolumeTypeTest acceptsVolumeType;
};
const VolumeKindRow& VolumeKindOf(VolumeFileSystem fileSystem);

VolumeFileSystem FileSystemOfVolume(const std::string& kind, const std::string& volumeType);
