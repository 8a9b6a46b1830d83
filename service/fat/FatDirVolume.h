#pragma once
// What the FAT16 and FAT32 readers share on top of the FAT-family core: the boot-sector
// fields both layouts hold, the FATs placed after the reserved sectors, 32-byte directory
// entries with long names and DOS times.
#include <cstdint>
#include <string>

#include "FatBytes.h"
#include "FatVolumeCore.h"

class CFatDirVolume : public CFatVolumeCore {
 public:
  std::u32string GetLongFileName(const uint8_t* entries, size_t count) const;

  uint32_t m_BytesPerSector = 0;
  uint32_t m_ReservedSectors = 0;
  uint32_t m_SectorsPerFAT = 0;
  uint32_t m_TotalSectors = 0;
  uint32_t m_ClusterCount = 0;
  uint32_t m_SectorsPerCluster = 0;
  uint8_t m_NumberOfFATs = 0;
  uint64_t m_FirstFATOffset = 0;
  uint64_t m_SecondFATOffset = 0;
  uint64_t m_DataOffset = 0;

  // Chain clusters a directory may have: a FAT directory holds at most 65,536 entries.
  uint64_t DirectoryChainBound() const;

 protected:
  using CFatVolumeCore::CFatVolumeCore;
  // Opens the device and reads a boot sector carrying `tag` at tagOffset with valid sizes;
  // false leaves the device closed.
  bool OpenFatBootSector(const std::string& bsdName, size_t tagOffset, const char (&tag)[6], uint8_t (&sector)[512]);
  // Takes the fields both layouts keep at the same place, the layout's own FAT and volume
  // sizes, and sets the sizes and the FATs' places; answers the first byte past the FATs.
  // The layout assumes two FATs whatever the boot sector says.
  uint64_t PlaceFats(const fatbytes::ByteView& boot, uint32_t sectorsPerFAT, uint32_t totalSectors);
  // Cuts m_ClusterCount to the clusters of the data area (at m_DataOffset) the device holds.
  void ClampClustersToDevice();
  uint64_t FatBytes() const { return static_cast<uint64_t>(m_SectorsPerFAT) * m_BytesPerSector; }
};
