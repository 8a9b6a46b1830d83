/*
 * Reads the layout of a FAT32 volume, follows and rates cluster chains, and resolves paths. A path
 * look-up starts at the root cluster and calls FAT32FindSubDir for each component, which collects
 * the folder's chain with GetFileClusterList and searches its clusters for the name. The answer
 * 0xFFFFFFFF stands for failure throughout the look-up.
 */
#include "CFAT32Volume.h"

#include "ServiceLog.h"

#include <cstdio>

#include "FatBytes.h"
#include "FatDirEntry.h"
#include "FatDirectoryClusters.h"
#include "FatNameMatch.h"
#include "WideText.h"

CFAT32Volume::CFAT32Volume(const std::string& bsdName, const std::u32string& rootDir) : CFatDirVolume(rootDir) {
  OpenVolume(bsdName);
}

bool CFAT32Volume::OpenVolume(const std::string& bsdName) {
  uint8_t sector[512] = {};
  const fatbytes::ByteView boot(sector, sizeof sector);
  if (!OpenFatBootSector(bsdName, 82, "FAT32", sector)) return false;
  // The 32-bit FAT size must be set on FAT32. The device is already open at this point, so it has
  // to be closed before giving up.
  if (boot.u32le(36) == 0) {
    CloseDevice();
    return false;
  }
  m_RootCluster = boot.u32le(44);
  // FAT32 has no fixed root region, so the data begins right behind the FATs.
  m_DataOffset = PlaceFats(boot, boot.u32le(36), boot.u32le(32));
  Place(m_FirstFATOffset, FatBytes(), 4, m_DataOffset, m_ClusterCount);
  ClampClustersToDevice();
  return true;
}

namespace {

FatLink Fat32Link(uint32_t n) {
  if (n >= 0x10000000) return FatLink::Bad;
  if (n <= 1) {
    ServiceLog("CFAT32Volume::GetFileClusterList error . FAT = %d.", static_cast<int>(n));
    return FatLink::Bad;
  }
  // Must come before the next test, which would otherwise turn end marks into Bad. 0x0FFFFFF0 to
  // 0x0FFFFFF7 remain for it.
  if (n >= 0x0FFFFFF8) return FatLink::End;
  if (n >= 0x0FFFFFF0) return FatLink::Bad;
  return FatLink::Next;
}

}  // namespace

bool CFAT32Volume::GetFileClusterList(uint32_t first, std::vector<uint32_t>& list, uint32_t size) {
  return WalkChain(first, list, size, DirectoryChainBound(), Fat32Link);
}

int CFAT32Volume::ParsePerRecoverSuccess(const uint8_t* entry) {
  if (entry == nullptr) return 0;
  const uint32_t size = fatdir::Size(entry);
  const uint32_t count = static_cast<uint32_t>(ClustersFor(size));
  const uint32_t start = fatdir::FirstCluster(entry);
  // Deleted files are rated by the free clusters in a run from their start, live ones by their
  // chain.
  if (fatdir::IsDeleted(entry)) {
    const FreeRun run = CountFreeRun(m_Table, start, count);
    // A cleared high word may be the trace of the deletion, so a free run is not certain.
    if (run.free == run.count) return fatdir::ClusterHigh(entry) != 0 ? 100 : 99;
    return run.Percent();
  }
  return LiveChainPercent(start, size, Fat32Link);
}

std::string CFAT32Volume::GetShortFileName(const uint8_t* entry) const {
  return FatShortFileName(entry, kShortNameRule);
}

uint32_t CFAT32Volume::GetClusterIndexFromPath(const std::u32string& path) {
  if (!m_bOpened || path.size() < m_RootDir.size()) return 0xFFFFFFFF;
  std::u32string_view rest(path);
  rest.remove_prefix(m_RootDir.size());
  uint32_t current = m_RootCluster;
  std::u32string component;
  // A path equal to the root yields no component and answers the root cluster.
  while (GetPathName(rest, component) != 0) {
    current = FAT32FindSubDir(current, component);
    // Also catches the 0xFFFFFFFF of a failed search and entries whose first cluster is 0.
    if (current < 2 || current > 0x0FFFFFEF) return 0xFFFFFFFF;
  }
  return current;
}

uint32_t CFAT32Volume::FAT32FindSubDir(uint32_t cluster, const std::u32string& name) {
  std::vector<uint32_t> chain;
  if (!GetFileClusterList(cluster, chain, 0)) return 0xFFFFFFFF;
  uint32_t found = 0xFFFFFFFF;
  // Names match here without regard to case, unlike in CFATVolume.
  const FatNameSearch search{&name, FatNameCase::Insensitive, kShortNameRule, false};
  ForEachDirectoryCluster(m_Heap, ClusterSequence::Of(chain), [&](const FatDirectoryCluster& dir) {
    if (const uint8_t* e = FatFindNamedEntry(dir.entries, dir.before, dir.count, search)) {
      found = fatdir::FirstCluster(e);
      // Ends the walk at the first match; later clusters are not searched.
      return false;
    }
    return true;
  });
  return found;
}
