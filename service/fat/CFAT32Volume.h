#pragma once
// Reader of a FAT32 volume on its raw device: boot sector, clusters, the first FAT,
// chains, recoverability, names and times of directory entries, path lookup.
#include <cstdint>
#include <string>
#include <vector>

#include "FatDirEntry.h"
#include "FatDirVolume.h"

class CFAT32Volume : public CFatDirVolume {
 public:
  CFAT32Volume(const std::string& bsdName, const std::u32string& rootDir);

  bool OpenVolume(const std::string& bsdName);
  bool GetFileClusterList(uint32_t first, std::vector<uint32_t>& list, uint32_t size);
  int ParsePerRecoverSuccess(const uint8_t* entry);
  // The 8.3 name rule of this volume's names (GetShortFileName's).
  static constexpr FatShortNameRule kShortNameRule = FatShortNameRule::FAT32;
  std::string GetShortFileName(const uint8_t* entry) const;
  uint32_t GetClusterIndexFromPath(const std::u32string& path);
  uint32_t FAT32FindSubDir(uint32_t cluster, const std::u32string& name);

  uint32_t m_RootCluster = 0;
};
