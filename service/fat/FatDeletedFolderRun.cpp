/*
 * Guesses a deleted folder's clusters by walking forward from its first one, judging each
 * cluster's entries with LookAtFolderCluster. The first cluster is always in the result, even when
 * it can't be read.
 */
#include "FatDeletedFolderRun.h"

#include "FatSweptEntry.h"

FolderCluster LookAtFolderCluster(const CFatDirVolume& volume, const uint8_t* cluster, size_t count) {
  // Read before count is looked at, so callers must pass at least one entry.
  if (cluster[0] == 0x00) return FolderCluster::Ends;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = cluster + i * fatdir::kEntrySize;
    // A "." entry opens another folder.
    if (fatdir::IsDotEntry(e)) return FolderCluster::NotTheFolders;
    const FatSweptEntry kind = ClassifySweptEntry(volume, e);
    if (kind == FatSweptEntry::End) return FolderCluster::Ends;
    if (kind == FatSweptEntry::NotAFolder) return FolderCluster::NotTheFolders;
  }
  return FolderCluster::GoesOn;
}

std::vector<uint32_t> DeletedFolderRun(CFatDirVolume& volume, uint32_t first, bool* endUnseen) {
  std::vector<uint32_t> run{first};
  const uint32_t clusterSize = volume.m_ClusterSize;
  const size_t count = clusterSize / fatdir::kEntrySize;
  // With fewer than 3 entries nothing follows "." and "..", and count - 2 below could wrap.
  if (count < 3) return run;
  std::vector<uint8_t> data(clusterSize);
  if (!volume.ReadCluster(first, data.data(), clusterSize)) return run;
  // Past the first cluster's "." and ".." entries its own entries must go on to its end.
  if (LookAtFolderCluster(volume, data.data() + 2 * fatdir::kEntrySize, count - 2) != FolderCluster::GoesOn) return run;
  bool ended = false;
  const uint64_t bound = volume.DirectoryChainBound();
  // Counted in 64 bits, so first + 1 can't wrap to 0.
  for (uint64_t next = uint64_t(first) + 1; run.size() < bound && volume.Heap().HoldsRun(next, 1); ++next) {
    uint32_t link = 0;
    if (!volume.ReadFAT(static_cast<uint32_t>(next), link) || link != 0) break;
    if (!volume.ReadCluster(static_cast<uint32_t>(next), data.data(), clusterSize)) break;
    const FolderCluster seen = LookAtFolderCluster(volume, data.data(), count);
    if (seen == FolderCluster::NotTheFolders) break;
    // A cluster that starts with the end mark holds no entries and stays out of the run; one whose
    // entries end further in is added below.
    if (data[0] == 0x00) {
      ended = true;
      break;
    }
    run.push_back(static_cast<uint32_t>(next));
    if (seen == FolderCluster::Ends) {
      ended = true;
      break;
    }
  }
  // Stopping at the bound doesn't count as unseen. The early returns above leave endUnseen as the
  // caller set it.
  if (endUnseen != nullptr) *endUnseen = !ended && run.size() < bound;
  return run;
}
