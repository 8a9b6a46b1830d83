#pragma once
// Reader of a FAT16 volume on its raw device. Like CFAT32Volume, plus the fixed root
// directory region between the second FAT and the data region.
#include <cstdint>
#include <string>
#include <vector>

#include "FatDirEntry.h"
#include "FatDirVolume.h"

class CFATVolume : public CFatDirVolume {
 public:
  CFATVolume(const std::string& bsdName, const std::u32string& rootDir);

  bool OpenVolume(const std::string& bsdName);
  bool GetFileClusterList(uint32_t first, std::vector<uint32_t>& list, uint32_t size);
  int ParsePerRecoverSuccess(const uint8_t* entry);
  // The 8.3 name rule of this volume's names (GetShortFileName's).
  static constexpr FatShortNameRule kShortNameRule = FatShortNameRule::FAT16;
  std::string GetShortFileName(const uint8_t* entry) const;
  // The whole root region as 32-byte entries; empty when it holds none or cannot be read.
  std::vector<uint8_t> ReadFDTData(uint32_t& entryCount);
  uint32_t FATFindSubDir(bool inRoot, uint32_t cluster, const std::u32string& name);
  uint32_t GetClusterIndexFromPath(const std::u32string& path);

  uint32_t m_RootEntries = 0;
  uint64_t m_RootOffset = 0;
};
