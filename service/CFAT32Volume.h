#pragma once
// Reader of a FAT32 volume on its raw device: boot sector, clusters, the first FAT,
// chains, recoverability, names and times of directory entries, path lookup.
#include <cstdint>
#include <string>
#include <vector>

#include "FatVolumeCore.h"

class CFAT32Volume : public CFatVolumeCore {
 public:
  CFAT32Volume(const std::string& bsdName, const std::u32string& rootDir);

  bool OpenVolume(const std::string& bsdName);
  bool GetFileClusterList(uint32_t first, std::vector<uint32_t>& list, uint32_t size);
  int ParsePerRecoverSuccess(const uint8_t* entry);
  std::u32string GetLongFileName(const uint8_t* entries, size_t count) const;
  std::string GetShortFileName(const uint8_t* entry) const;
  std::string GetFileDateTime(uint16_t date, uint16_t time) const;
  uint32_t GetClusterIndexFromPath(const std::u32string& path);
  uint32_t FAT32FindSubDir(uint32_t cluster, const std::u32string& name);

  // Boot-sector fields as they are used.
  static bool ParseBootSector(const uint8_t* sector, uint32_t& bytesPerSector, uint32_t& sectorsPerCluster);

  uint16_t m_BytesPerSector = 0;
  uint16_t m_ReservedSectors = 0;
  uint32_t m_RootCluster = 0;
  uint32_t m_SectorsPerFAT = 0;
  uint32_t m_SectorsPerCluster = 0;
  uint32_t m_TotalSectors = 0;
  uint32_t m_ClusterCount = 0;
  uint8_t m_NumberOfFATs = 0;
  uint64_t m_FirstFATOffset = 0;
  uint64_t m_SecondFATOffset = 0;
  uint64_t m_DataOffset = 0;

  // Chain clusters a directory may have: a FAT directory holds at most 65,536 entries.
  uint64_t DirectoryChainBound() const;
};
