/*
 * Turns an exFAT boot sector into byte offsets and cluster counts, then uses them to follow chains
 * and rate recoverability. The constructor drops the result of OpenVolume, so callers test
 * m_bOpened before relying on the geometry. The entry functions work on raw bytes instead: the
 * primary entry at offset 0, its stream extension at 32 and the name entries from 64 on.
 */
#include "CExFATVolume.h"

#include <cstring>

#include "FatBytes.h"
#include "FatDirEntry.h"
#include "FatGeometry.h"
#include "WideText.h"

CExFATVolume::CExFATVolume(const std::string& bsdName, const std::u32string& rootDir) : CFatVolumeCore(rootDir) {
  OpenVolume(bsdName);
}

bool CExFATVolume::OpenVolume(const std::string& bsdName) {
  uint8_t sector[512] = {};
  const fatbytes::ByteView boot(sector, sizeof sector);
  if (!OpenBootSector(bsdName, sector)) return false;
  // Sectors of 512 to 4096 bytes, clusters of at most 32 MiB.
  if (std::memcmp(sector + 3, "EXFAT   ", 8) != 0 || boot.u16le(510) != 0xAA55 || boot.u8(110) != 1 ||
      boot.u8(108) < 9 || boot.u8(108) > 12 || boot.u8(108) + boot.u8(109) > 25) {
    CloseDevice();
    return false;
  }
  // Both sizes are stored as shifts: 9 and 3 give 512-byte sectors and 4096-byte clusters. The
  // limits tested above keep the sector size within 16 bits and the cluster size within 32.
  m_BytesPerSector = static_cast<uint16_t>(1u << boot.u8(108));
  m_ClusterSize = static_cast<uint32_t>(m_BytesPerSector) << boot.u8(109);
  m_FATOffset = static_cast<uint64_t>(boot.u32le(80)) * m_BytesPerSector;
  m_FATLength = boot.u32le(84);
  m_HeapOffset = static_cast<uint64_t>(boot.u32le(88)) * m_BytesPerSector;
  m_ClusterCount = boot.u32le(92);
  m_RootCluster = boot.u32le(96);
  // Cluster numbers run from 2 to cluster count + 1.
  const uint64_t clusterLimit = static_cast<uint64_t>(m_ClusterCount) + 2;
  Place(m_FATOffset, static_cast<uint64_t>(m_FATLength) * m_BytesPerSector, 4, m_HeapOffset, clusterLimit);
  // Sweeps and walks never go past the device's end, whatever count the boot sector claims.
  const uint64_t onDevice = ClusterLimitOnDevice(m_HeapOffset) - 2;
  // The limit is one past the highest cluster number and numbering starts at 2, so a limit of 1002
  // leaves 1000 clusters.
  if (onDevice < m_ClusterCount) m_ClusterCount = static_cast<uint32_t>(onDevice);
  return true;
}

// Divides by m_ClusterSize, which must not be zero. Clusters of 4096 bytes give 65537.
uint64_t CExFATVolume::DirectoryChainBound() const { return (256ull << 20) / m_ClusterSize + 1; }

namespace {

// Values from 2 to 0xFFFFFFF6 count as links, with no look here at the volume's cluster count.
FatLink ExFatLink(uint32_t n) {
  if (n == 0xFFFFFFFF) return FatLink::End;
  if (n <= 1 || n >= 0xFFFFFFF7) return FatLink::Bad;
  return FatLink::Next;
}

}  // namespace

bool CExFATVolume::GetFileClusterList(uint32_t first, std::vector<uint32_t>& list, uint64_t size) {
  return WalkChain(first, list, size, DirectoryChainBound(), ExFatLink);
}

int CExFATVolume::ParsePerRecoverSuccess(const uint8_t* entry) {
  if (entry == nullptr) return 0;
  const uint64_t size = GetFileSize(entry);
  const uint64_t count = ClustersFor(size);
  const uint32_t start = GetFileClu0(entry);
  // 0x40 is a stream extension with its in-use bit cleared. The FAT of a deleted file may no
  // longer hold its chain, so the free clusters in a run from the start are counted instead.
  if (entry[32] == 0x40) return CountFreeRun(m_Table, start, count).Percent();
  return LiveChainPercent(start, size, ExFatLink);
}

std::string CExFATVolume::GetFileDateTime(const uint8_t* entry, int which) const {
  if (entry == nullptr || which < 0 || which > 2) return FatDateTimeText(0, 0);
  // The stamps lie at offsets 8, 12 and 16: created, modified, accessed. The high half is the
  // date, the low half the time.
  const uint32_t stamp = fatbytes::U32(entry + 8 + 4 * which);
  return FatDateTimeText(static_cast<uint16_t>(stamp >> 16), static_cast<uint16_t>(stamp & 0xFFFF));
}

uint8_t CExFATVolume::GetFileMetaNums(const uint8_t* entry) { return entry == nullptr ? 0 : entry[1]; }
uint64_t CExFATVolume::GetFileSize(const uint8_t* entry) { return entry == nullptr ? 0 : fatbytes::U64(entry + 40); }
uint8_t CExFATVolume::GetFileFlag(const uint8_t* entry) { return entry == nullptr ? 0 : entry[33]; }
uint32_t CExFATVolume::GetFileClu0(const uint8_t* entry) { return entry == nullptr ? 0 : fatbytes::U32(entry + 52); }

// Clearing bit 0x80 marks an entry as not in use, so 0x05 is a deleted 0x85. The deleted types are
// tested before the general test for values below 0x80, which would otherwise answer kEntryUnused
// for them.
uint32_t CExFATVolume::GetEntryType(const uint8_t* entry) {
  if (entry == nullptr) return kEntryNone;
  const uint8_t t = entry[0];
  const bool directory = (fatbytes::U16(entry + 4) & 0x10) != 0;
  if (t == 0x00) return kEntryEnd;
  if (t == 0x03 || t == 0x83) return kEntryLabel;
  if (t == 0x05) return directory ? kEntryDeletedDirectory : kEntryDeletedFile;
  if (t == 0x40) return 516;
  if (t == 0x41) return 517;
  if (t < 0x80) return kEntryUnused;
  if (t == 0x80) return kEntryInvalid;
  if (t == 0x81) return kEntryBitmap;
  if (t == 0x82) return kEntryUpcase;
  if (t == 0x85) return directory ? kEntryDirectory : kEntryFile;
  if (t >= 0xA0 && t <= 0xA2) return 1025u + (t - 0xA0);
  if (t >= 0xA3 && t <= 0xBF) return 1024;
  if (t >= 0xC0 && t <= 0xC2) return 513u + (t - 0xC0);
  if (t >= 0xC3 && t <= 0xDF) return 512;
  if (t >= 0xE0) return 2048;
  return 256;
}

std::u32string CExFATVolume::GetFileName(const uint8_t* entries, unsigned secondaryCount) {
  std::u16string units;
  // Secondary 1 is the stream extension, so a name needs at least two secondaries.
  if (entries == nullptr || secondaryCount < 2) return {};
  for (unsigned i = 2; i <= secondaryCount; ++i) {
    const uint8_t* e = entries + i * 32;
    // Setting bit 0x80 lets the deleted name type 0x41 pass like the live 0xC1.
    if ((e[0] | 0x80) != 0xC1) break;
    for (unsigned k = 0; k < 15; ++k) {
      const char16_t c = static_cast<char16_t>(fatbytes::U16(e + 2 + 2 * k));
      // Ends this entry's 15 units. A name of 20 units takes 15 from the first entry and 5 from
      // the second.
      if (c == 0x0000 || c == 0xFFFF) break;
      units.push_back(c);
    }
  }
  return DecodeUtf16(units);
}

uint32_t CExFATVolume::GetClusterIndexFromPath(const std::u32string& path) const {
  if (!m_bOpened || path.size() < m_RootDir.size()) return 0xFFFFFFFF;
  return path.size() == m_RootDir.size() ? m_RootCluster : 0xFFFFFFFF;
}
