/*
 * Checks a FAT boot sector and derives from it where the FATs lie and how many clusters the volume
 * has. OpenFatBootSector must succeed first, since PlaceFats divides by a field it validates.
 * ClampClustersToDevice comes last: it reads m_DataOffset, which PlaceFats leaves alone.
 */
#include "FatDirVolume.h"

#include "FatBytes.h"
#include "FatDirEntry.h"
#include "FatGeometry.h"

std::u32string CFatDirVolume::GetLongFileName(const uint8_t* entries, size_t count) const {
  return FatLongFileName(entries, count);
}

uint64_t CFatDirVolume::DirectoryChainBound() const { return FatDirectoryClusterBound(m_ClusterSize); }

bool CFatDirVolume::OpenFatBootSector(const std::string& bsdName, size_t tagOffset, const char (&tag)[6],
                                      uint8_t (&sector)[512]) {
  const fatbytes::ByteView boot(sector, sizeof sector);
  if (!OpenBootSector(bsdName, sector)) return false;
  if (!FatBootSectorUsable(boot, tagOffset, tag)) {
    CloseDevice();
    return false;
  }
  return true;
}

uint64_t CFatDirVolume::PlaceFats(const fatbytes::ByteView& boot, uint32_t sectorsPerFAT, uint32_t totalSectors) {
  m_BytesPerSector = boot.u16le(11);
  m_SectorsPerCluster = boot.u8(13);
  m_ReservedSectors = boot.u16le(14);
  m_NumberOfFATs = boot.u8(16);
  m_SectorsPerFAT = sectorsPerFAT;
  m_TotalSectors = totalSectors;
  m_ClusterSize = m_BytesPerSector * m_SectorsPerCluster;
  m_ClusterCount = m_TotalSectors / m_SectorsPerCluster;
  m_FirstFATOffset = static_cast<uint64_t>(m_ReservedSectors) * m_BytesPerSector;
  m_SecondFATOffset = m_FirstFATOffset + FatBytes();
  // With 512-byte sectors, 32 of them reserved and 1,000 per FAT, the FATs start at 16,384 and
  // 528,384, and 1,040,384 is returned.
  return m_FirstFATOffset + 2 * FatBytes();
}

void CFatDirVolume::ClampClustersToDevice() {
  const uint64_t limit = ClusterLimitOnDevice(m_DataOffset);
  if (limit < m_ClusterCount) m_ClusterCount = static_cast<uint32_t>(limit);
}
