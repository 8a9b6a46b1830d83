/*
 * Finds files in two ways. scan walks folders from a starting folder, while formattedScan sweeps
 * the cluster heap for entry sets and sends each new directory it meets through intoDir. Both
 * filter sets with Counted and build records with ReportFile. In formatted work m_Found ties sweep
 * and walks together: first clusters of accepted sets and clusters of walked folders go in, and
 * sets or clusters already there are skipped.
 */
#include "ScanExFAT.h"

#include <algorithm>
#include <optional>

#include "CExFATVolume.h"
#include "ExFatEntrySets.h"
#include "NSDeletedFileModel.h"
#include "NSScanDelegate.h"
#include "WideText.h"

// Decoded fields of one entry set. entries is borrowed from the buffer being walked, so a
// CountedSet must not outlive the visit that filled it.
struct ScanExFAT::CountedSet {
  const uint8_t* entries = nullptr;
  uint32_t kind = 0;
  std::u32string name;
  uint64_t size = 0;
  uint32_t first = 0;
  uint8_t flags = 0;
};

namespace {

// Values of the stream extension's flag byte. Bit 0 says clusters can be allocated, bit 1 that the
// FAT holds no chain for them, so 1 means follow the FAT and 3 means one run.
constexpr uint8_t kFatChained = 1;
constexpr uint8_t kContiguous = 3;

bool IsDirectoryKind(uint32_t kind) {
  return kind == CExFATVolume::kEntryDirectory || kind == CExFATVolume::kEntryDeletedDirectory;
}

}  // namespace

// The set decides whether the cluster is new, which keeps the list free of duplicates and in order
// of discovery.
void ScanExFAT::AddFound(uint32_t cluster) {
  if (m_Found.insert(cluster).second) m_FindClusterList.push_back(cluster);
}

// Accepts live and deleted files and directories that have a stream extension, a nonzero size, a
// known flag value and a readable name. After a false answer out may be partly filled and must not
// be used.
bool ScanExFAT::Counted(CExFATVolume& volume, const uint8_t* set, unsigned secondaries, CountedSet& out) const {
  out.kind = CExFATVolume::GetEntryType(set);
  if (!IsDirectoryKind(out.kind) && out.kind != CExFATVolume::kEntryFile && out.kind != CExFATVolume::kEntryDeletedFile)
    return false;
  if (secondaries < 1) return false;  // the stream extension is part of the set
  out.entries = set;
  out.size = CExFATVolume::GetFileSize(set);
  out.first = CExFATVolume::GetFileClu0(set);
  out.flags = CExFATVolume::GetFileFlag(set);
  if (out.size == 0 || out.first > volume.m_ClusterCount || (out.flags != kFatChained && out.flags != kContiguous))
    return false;
  // Decoded after the cheaper tests, so sets they reject build no string.
  out.name = CExFATVolume::GetFileName(set, secondaries);
  return !out.name.empty();
}

void ScanExFAT::ReportFile(CExFATVolume& volume, const CountedSet& set, const std::string& pathText) {
  std::optional<std::string> name = w2a(set.name);
  // A name that cannot be converted gives no record, although the callers have already counted the
  // file.
  if (!name || name->empty()) return;
  NSDeletedFileModel record;
  record.FileName = *name;
  record.Path = pathText;
  // Index 1 picks the modification stamp.
  record.WriteTime = volume.GetFileDateTime(set.entries, 1);
  record.FileSize = set.size;
  record.StartCluster = set.first;
  // The writer reads a set marked deleted as one run: contiguous live files are marked too.
  record.DeleteMark = set.kind == CExFATVolume::kEntryDeletedFile || set.flags == kContiguous;
  // Contiguous sets are not rated and carry -1 in place of a percentage.
  record.PerRecoverSuccess = set.flags == kFatChained ? volume.ParsePerRecoverSuccess(set.entries) : -1;
  Report(std::move(record));
}

void ScanExFAT::scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir) {
  ResetCounters();
  const std::u32string root = getWStringFromString(rootDir);
  CExFATVolume volume(bsdName, root);
  if (!VolumeOpened(volume.m_bOpened)) return;
  BeginWalk();
  const ScanStart start = ChooseScanStart(scanPath, root, volume.m_RootCluster, 0x0FFFFFEF,
                                          [&](const std::u32string& p) { return volume.GetClusterIndexFromPath(p); });
  // The size of the starting folder is not known here. Passing 0 makes ReadFolder follow the FAT
  // instead of taking a run.
  intoDir(volume, start.cluster, start.folder, start.isRoot, false, 0, false, false);
  if (delegate != nullptr) delegate->ScanComplete();
}

// ReadFolder does not descend itself: it puts subfolders in found, and WalkFolders takes them from
// there. formated holds for the whole walk.
bool ScanExFAT::intoDir(CExFATVolume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
                        bool parentDirIsDel, uint64_t fileSize, bool contiguous, bool formated) {
  if (CheckStop()) return false;
  PendingFolder start;
  start.cluster = cluster;
  start.root = isRootDir;
  start.parentDirIsDel = parentDirIsDel;
  start.size = fileSize;
  start.contiguous = contiguous;
  return WalkFolders(start, startDir,
                     [&](const PendingFolder& folder, const FatWalkPath& path, std::vector<PendingFolder>& found) {
                       return ReadFolder(volume, folder, path, formated, found);
                     });
}

bool ScanExFAT::ReadFolder(CExFATVolume& volume, const PendingFolder& folder, const FatWalkPath& path, bool formated,
                           std::vector<PendingFolder>& found) {
  const uint32_t clusterSize = volume.m_ClusterSize;
  const uint32_t cluster = folder.cluster;
  // The cap keeps a damaged size field from turning into a huge run: at most 65537 clusters of
  // 4096 bytes.
  const uint64_t runLength = std::min<uint64_t>(volume.ClustersFor(folder.size), volume.DirectoryChainBound());
  std::vector<uint32_t> chain;
  ClusterSequence clusters = ClusterSequence::Run(cluster, runLength);
  // The run set above stays in use for a contiguous folder of known size and for the low clusters
  // below; other folders follow the FAT.
  if (folder.size != 0 && folder.contiguous) {
  } else if (formated && cluster < 128) {
    // Such a low cluster in a formatted walk: a FAT chain there is not trusted.
  } else {
    // With no usable chain the first cluster is still read, and assign drops whatever part of the
    // chain was collected.
    if (!volume.GetFileClusterList(cluster, chain, 0)) chain.assign(1, cluster);
    clusters = ClusterSequence::Of(chain);
  }
  // A folder under a deleted one (or met by a formatted sweep) is not a live folder.
  clusters.count = EnterDirectory(clusters, !folder.parentDirIsDel && !formated);
  if (clusters.count == 0) return false;
  if (formated) {
    // Lets the sweep in formattedScan pass over these clusters when it reaches them.
    for (uint64_t i = 0; i < clusters.Size(); ++i) AddFound(static_cast<uint32_t>(clusters.At(i)));
  }

  ExFatSetWalk walk;
  if (folder.root) {
    // The root begins with the volume label, the allocation bitmap and the up-case table.
    std::vector<uint8_t> head(clusterSize, 0);
    // The three entries checked take 96 bytes, so the size is tested before head is read at
    // offsets 32 and 64.
    const bool read = clusterSize >= 96 && volume.ReadCluster(cluster, head.data(), clusterSize);
    if (!read || CExFATVolume::GetEntryType(head.data()) != CExFATVolume::kEntryLabel ||
        CExFATVolume::GetEntryType(head.data() + 32) != CExFATVolume::kEntryBitmap ||
        CExFATVolume::GetEntryType(head.data() + 64) != CExFATVolume::kEntryUpcase) {
      LeaveDirectory();
      return false;
    }
    walk.firstEntry = 3;
  }
  const std::string& pathText = path.Utf8();
  ForEachExFatEntrySet(volume.Heap(), clusters, walk, [&](const ExFatEntrySet& entrySet) {
    if (CheckStop()) return false;
    CountedSet set;
    if (!Counted(volume, entrySet.entries, entrySet.secondaryCount, set)) return true;
    // Keeps a formatted walk from reporting a file twice or looping through a folder that leads
    // back to itself.
    if (formated && Found(set.first)) return true;
    if (IsDirectoryKind(set.kind)) {
      if (formated) AddFound(set.first);
      PendingFolder inner;
      inner.name = std::move(set.name);
      inner.cluster = set.first;
      inner.size = set.size;
      inner.contiguous = set.flags == kContiguous;
      // Deletion is inherited: a folder still marked live below a deleted one counts as deleted,
      // and so do the folders under it.
      inner.parentDirIsDel = set.kind == CExFATVolume::kEntryDeletedDirectory || folder.parentDirIsDel;
      found.push_back(std::move(inner));
      return true;
    }
    CountOne(FileRecordCount);
    if (formated) {
      AddFound(set.first);
    } else {
      // The total is unknown, so the progress wraps around: a FindFileCount of 20004 shows as 5 of
      // 20000.
      ReportProgress((FindFileCount + 1) % 20000, 20000, pathText);
    }
    ReportFile(volume, set, pathText);
    return true;
  });
  return true;
}

void ScanExFAT::formattedScan(const std::string& bsdName, const std::string& rootDir) {
  const std::u32string root = getWStringFromString(rootDir);
  CExFATVolume volume(bsdName, root);
  if (!VolumeOpened(volume.m_bOpened)) return;
  BeginWalk();
  // What an earlier formatted scan saw says nothing about this one.
  m_FindClusterList.clear();
  m_Found.clear();
  std::unordered_set<uint32_t> sweptDirectories;
  const uint64_t clusterCount = volume.m_ClusterCount;
  std::u32string progressText = root;
  uint64_t reportedCluster = 0;
  ExFatSetWalk walk;
  // The sweep also crosses file contents, where any byte may look like a primary entry with a
  // large count. Ending there would cut off the rest of the volume.
  walk.endOnOversizedSet = false;
  // Cluster numbers run from 2 to cluster count + 1.
  ForEachExFatEntrySet(volume.Heap(), ClusterSequence::Run(2, clusterCount), walk, [&](const ExFatEntrySet& found) {
    if (CheckStop()) return false;
    // The sequence starts at cluster 2, so index 0 is cluster 2.
    const uint64_t c = 2 + found.clusterIndex;
    // Progress is sent when the sweep moves on to another cluster, for the one it left; the last
    // one is sent after the walk. Zero is no valid cluster number and means none so far.
    if (c != reportedCluster) {
      if (reportedCluster != 0) setProgress(reportedCluster, clusterCount, progressText);
      reportedCluster = c;
    }
    // Clusters of folders already walked were reported with their paths.
    if (sweptDirectories.count(static_cast<uint32_t>(c)) != 0 || Found(static_cast<uint32_t>(c))) return true;
    CountedSet set;
    if (!Counted(volume, found.entries, found.secondaryCount, set) || Found(set.first)) return true;
    AddFound(set.first);
    if (IsDirectoryKind(set.kind)) {
      sweptDirectories.insert(set.first);
      const std::u32string folder = root + set.name + U"/";
      // The real parent is unknown, so the folder is placed directly under the root and walked as
      // if its parent were deleted. Its subfolders inherit that.
      intoDir(volume, set.first, folder, false, true, set.size, set.flags == kContiguous, true);
      progressText = folder;
      return true;
    }
    CountOne(FileRecordCount);
    ReportFile(volume, set, PathText(root));
    progressText = root + U"/" + set.name;
    return true;
  });
  if (reportedCluster != 0) setProgress(reportedCluster, clusterCount, progressText);
  if (delegate != nullptr) delegate->ScanComplete();
}
