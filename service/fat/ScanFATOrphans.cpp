// The orphaned later clusters of deleted folders. Writers that put a file's data on the volume
// before the folder grows (mtools, the vfat driver) give the folder's second cluster a place
// after those files' data, so the contiguous run of a deleted folder cannot reach it.
#include <vector>

#include "CFAT32Volume.h"
#include "CFATVolume.h"
#include "FatDeletedFolderRun.h"
#include "FatLongNameSweep.h"
#include "FatSweptEntry.h"
#include "ScanFATCommon.h"

namespace {

// Free clusters gathered before each read: their list stays small on any volume.
constexpr size_t kClustersPerBatch = 64 * 1024;

}  // namespace

void ScanFATCommon::BeginDeletedScan() {
  BeginWalk();
  m_DeletedFolderClusters.clear();
  m_OrphansDue = false;
  m_OpenRunEnds.clear();
}

template <class Volume>
bool ScanFATCommon::ListOrphanedEntries(Volume& volume, const std::u32string& rootDir) {
  if (!m_OrphansDue) return true;
  m_OrphansDue = false;
  const uint32_t clusterSize = volume.m_ClusterSize;
  const size_t count = clusterSize / fatdir::kEntrySize;
  if (count == 0) return true;
  // The name the formatted sweep gives the folder of entries it cannot place.
  const WalkedFolder orphans = MakeWalkedFolder(rootDir + U"LostDir1/");
  CFatLongNameSweep longNames;
  {
    // The long names that the open runs' last clusters leave unfinished.
    std::vector<uint8_t> last(clusterSize);
    for (const uint32_t cluster : m_OpenRunEnds) {
      if (volume.ReadCluster(cluster, last.data(), clusterSize)) longNames.EndCluster(last.data(), count, count);
    }
  }
  std::vector<uint32_t> batch;
  const uint64_t end = volume.m_ClusterCount;
  for (uint64_t next = 2; next < end;) {
    if (CheckStop()) return false;
    setProgress(next, end, rootDir);
    batch.clear();
    for (; next < end && batch.size() < kClustersPerBatch; ++next) {
      const uint32_t cluster = static_cast<uint32_t>(next);
      uint32_t link = 1;
      if (volume.ReadFAT(cluster, link) && link == 0 && !m_DeletedFolderClusters.contains(cluster))
        batch.push_back(cluster);
    }
    CClusterWindowReader reader = volume.Heap().Windows(ClusterSequence::Of(batch));
    ClusterWindow window;
    while (reader.Next(window)) {
      if (window.zeros) continue;
      for (uint64_t k = 0; k < window.count; ++k) {
        if (CheckStop()) return false;
        if (!(*window.readable)[k]) continue;
        const uint8_t* data = window.data + k * clusterSize;
        // A folder's first cluster (its "." entry) was walked or is no deleted folder's later one.
        if (data[0] == 0x00 || LookAtFolderCluster(volume, data, count) == FolderCluster::NotTheFolders) continue;
        size_t inUse = 0;
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* e = data + i * fatdir::kEntrySize;
          const FatSweptEntry kind = ClassifySweptEntry(volume, e);
          if (kind == FatSweptEntry::End) break;
          inUse = i + 1;
          if (kind == FatSweptEntry::File && fatdir::IsDeleted(e))
            ReportWalkedFile(volume, data, i, orphans, fatdir::FirstCluster(e), &longNames);
        }
        longNames.EndCluster(data, count, inUse);
      }
    }
  }
  return true;
}

template bool ScanFATCommon::ListOrphanedEntries(CFAT32Volume&, const std::u32string&);
template bool ScanFATCommon::ListOrphanedEntries(CFATVolume&, const std::u32string&);
