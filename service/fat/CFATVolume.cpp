/*
 * Reads the layout of a FAT16 volume, follows and rates cluster chains, and resolves paths. The
 * root directory is a fixed region without a cluster number, so look-ups treat it apart:
 * FATFindSubDir searches the region from ReadFDTData for the first component and cluster chains
 * for the later ones.
 */
#include "CFATVolume.h"

#include "FatBytes.h"
#include "FatDirEntry.h"
#include "FatDirectoryClusters.h"
#include "FatNameMatch.h"
#include "WideText.h"

CFATVolume::CFATVolume(const std::string& bsdName, const std::u32string& rootDir) : CFatDirVolume(rootDir) {
  OpenVolume(bsdName);
}

bool CFATVolume::OpenVolume(const std::string& bsdName) {
  uint8_t sector[512] = {};
  const fatbytes::ByteView boot(sector, sizeof sector);
  if (!OpenFatBootSector(bsdName, 54, "FAT16", sector)) return false;
  m_RootEntries = boot.u16le(17);
  // The 32-bit sector total at offset 32 wins when set; smaller volumes may leave it zero and use
  // the 16-bit field at 19.
  m_RootOffset = PlaceFats(boot, boot.u16le(22), boot.u32le(32) != 0 ? boot.u32le(32) : boot.u16le(19));
  // The data region follows the root entries: 512 of them take 16384 bytes.
  m_DataOffset = m_RootOffset + static_cast<uint64_t>(m_RootEntries) * 32;
  // A FAT16 table entry is 2 bytes wide.
  Place(m_FirstFATOffset, FatBytes(), 2, m_DataOffset, m_ClusterCount);
  ClampClustersToDevice();
  return true;
}

namespace {

// 0, 1 and 0xFFF0 to 0xFFF7 are Bad; from 0xFFF8 on the chain ends.
FatLink Fat16Link(uint32_t n) {
  if (n >= 2 && n <= 0xFFEF) return FatLink::Next;
  return n >= 0xFFF8 ? FatLink::End : FatLink::Bad;
}

}  // namespace

bool CFATVolume::GetFileClusterList(uint32_t first, std::vector<uint32_t>& list, uint32_t size) {
  return WalkChain(first, list, size, DirectoryChainBound(), Fat16Link);
}

int CFATVolume::ParsePerRecoverSuccess(const uint8_t* entry) {
  if (entry == nullptr) return 0;
  const uint32_t size = fatdir::Size(entry);
  const uint32_t count = static_cast<uint32_t>(ClustersFor(size));
  // FAT16 cluster numbers fit in 16 bits, so the entry's high word is left out.
  if (fatdir::IsDeleted(entry)) return CountFreeRun(m_Table, fatdir::ClusterLow(entry), count).Percent();
  return LiveChainPercent(fatdir::ClusterLow(entry), size, Fat16Link);
}

std::string CFATVolume::GetShortFileName(const uint8_t* entry) const { return FatShortFileName(entry, kShortNameRule); }

std::vector<uint8_t> CFATVolume::ReadFDTData(uint32_t& entryCount) {
  // Cleared first and set after a successful read, so a failure answers both an empty region and a
  // count of 0.
  entryCount = 0;
  if (!m_bOpened || m_RootEntries == 0) return {};
  std::vector<uint8_t> region(static_cast<size_t>(m_RootEntries) * 32, 0);
  // m_RootOffset counts from the start of the volume; adding the volume's offset gives the
  // position on the device.
  if (!m_Device.ReadAt(m_RootOffset + GetVolumeOffset(), region.data(), region.size())) return {};
  entryCount = m_RootEntries;
  return region;
}

// cluster is ignored when inRoot is true. The answer is the entry's first cluster, or 0xFFFFFFFF
// when the name is not found or the folder cannot be read.
uint32_t CFATVolume::FATFindSubDir(bool inRoot, uint32_t cluster, const std::u32string& name) {
  const FatNameSearch search{&name, FatNameCase::Sensitive, kShortNameRule, inRoot};
  if (inRoot) {
    uint32_t count = 0;
    const std::vector<uint8_t> region = ReadFDTData(count);
    const uint8_t* e = region.empty() ? nullptr : FatFindNamedEntry(region.data(), 0, count, search);
    return e != nullptr ? fatdir::ClusterLow(e) : 0xFFFFFFFF;
  }
  std::vector<uint32_t> chain;
  if (!GetFileClusterList(cluster, chain, 0)) return 0xFFFFFFFF;
  uint32_t found = 0xFFFFFFFF;
  ForEachDirectoryCluster(m_Heap, ClusterSequence::Of(chain), [&](const FatDirectoryCluster& dir) {
    if (const uint8_t* e = FatFindNamedEntry(dir.entries, dir.before, dir.count, search)) {
      found = fatdir::ClusterLow(e);
      return false;
    }
    return true;
  });
  return found;
}

uint32_t CFATVolume::GetClusterIndexFromPath(const std::u32string& path) {
  if (!m_bOpened || path.size() < m_RootDir.size()) return 0xFFFFFFFF;
  std::u32string_view rest(path);
  rest.remove_prefix(m_RootDir.size());
  // The root has no cluster to answer with, so its own path gives the same value as a failed
  // look-up.
  if (rest.empty()) return 0xFFFFFFFF;
  uint32_t current = 0;
  bool inRoot = true;
  std::u32string component;
  while (GetPathName(rest, component) != 0) {
    current = FATFindSubDir(inRoot, current, component);
    // The first component is searched in the root region, the later ones in the cluster just
    // found.
    inRoot = false;
    if (current < 2 || current > 0xFFEF) return 0xFFFFFFFF;
  }
  // inRoot is still true when no component was taken, which means the path named the root itself.
  return inRoot ? 0xFFFFFFFF : current;
}
