/*
 * Holds the folder walk and the formatted sweep that the FAT16 and FAT32 scans share, as templates
 * over the volume class. The walk goes from WalkDirectory through WalkFolders to ReadFolder, which
 * reports files at once and hands folders back to be entered later. The sweep instead looks at the
 * volume's clusters in order and rebuilds folder paths from "." and ".." entries through
 * ParentStep. Both fill the one m_Record, whose Path is rewritten only when the folder serial
 * differs from m_RecordFolder, so every folder text needs a serial of its own.
 */
#include "ScanFATCommon.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "CFAT32Volume.h"
#include "CFATVolume.h"
#include "FatDeletedFolderRun.h"
#include "FatDirEntry.h"
#include "FatDirectoryClusters.h"
#include "FatLongNameSweep.h"
#include "FatSweptEntry.h"
#include "NSDeletedFileModel.h"
#include "NSScanDelegate.h"
#include "WideText.h"

namespace {

constexpr size_t kFat16MinNameLength = 3;
constexpr unsigned kMaxParentSteps = 128;

bool IsDotName(const std::u32string& name) { return name == U"." || name == U".."; }

// Looks at the first 64 bytes only: a folder's first cluster starts with the "." and ".." entries,
// both of size 0.
bool IsDirectoryBlock(const uint8_t* cluster) {
  const uint8_t* e0 = cluster;
  const uint8_t* e1 = cluster + 32;
  return e0[0] == '.' && fatdir::Size(e0) == 0 && e1[0] == '.' && fatdir::Size(e1) == 0;
}

}  // namespace

template <class Volume>
std::u32string ScanFATCommon::EntryName(Volume& volume, const uint8_t* entries, size_t index) {
  std::u32string name = volume.GetLongFileName(entries, index);
  if (name.empty()) name = s2ws(volume.GetShortFileName(entries + index * 32));
  return name;
}

template <class Volume>
void ScanFATCommon::ReportWalkedFile(Volume& volume, const uint8_t* entries, size_t index, const WalkedFolder& folder,
                                     uint32_t startCluster, CFatLongNameSweep* longNames) {
  const uint8_t* e = entries + index * 32;
  // Counted before the checks below, so empty files and files with too short a name move the
  // progress without being reported.
  CountOne(FileRecordCount);
  if (fatdir::Size(e) == 0) return;
  // The name straight into the record as UTF-8 (EntryName's name, which always encodes).
  NSDeletedFileModel& record = m_Record;
  size_t characters = longNames != nullptr ? longNames->NameOf(entries, index, record.FileName)
                                           : FatLongFileNameUtf8(entries, index, record.FileName);
  if (characters == 0) {
    characters = FatShortFileNameUtf8(e, Volume::kShortNameRule, record.FileName);
    // The least FAT16 name length was set when a blank extension still left a dot behind the
    // base: that dot still counts, so a file such as "AB" stays listed.
    if (e[8] == ' ') ++characters;
  }
  if (record.FileName.empty()) return;
  // A long name is measured as it is, without the extra dot. Of the short names without an
  // extension, "A" counts 2 and is dropped, while "AB" counts 3 and stays.
  if (m_Flavor == Flavor::FAT16 && characters < kFat16MinNameLength) return;
  if (m_RecordFolder != folder.serial) {
    record.Path = *folder.text;
    m_RecordFolder = folder.serial;
  }
  m_TimeText.Format(fatdir::WriteDate(e), fatdir::WriteTime(e), record.WriteTime);
  record.FileSize = fatdir::Size(e);
  record.StartCluster = startCluster;
  record.PerRecoverSuccess = volume.ParsePerRecoverSuccess(e);
  record.FileRecord = 0;
  record.DeleteMark = fatdir::IsDeleted(e);
  ReportProgress(FileRecordCount % 20000, 20000, folder.text);
  Report(record);
}

template <class Volume>
bool ScanFATCommon::WalkDirectory(Volume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
                                  bool parentDirIsDel, bool live) {
  if (CheckStop()) return false;
  PendingFolder start;
  start.cluster = cluster;
  start.root = isRootDir;
  start.parentDirIsDel = parentDirIsDel;
  start.live = live;
  return WalkFolders(
      start, startDir, [&](const PendingFolder& folder, const FatWalkPath& path, std::vector<PendingFolder>& found) {
        if (!folder.root) ReportProgress(FileRecordCount % 20000, 20000, path.Utf8());
        if (!folder.anyHighWord) return ReadFolder(volume, folder, folder.cluster, path, found);
        // The high word may be lost: try every cluster with the same low word.
        for (uint64_t candidate = folder.cluster; candidate <= volume.m_ClusterCount; candidate += 65536) {
          if (ReadFolder(volume, folder, static_cast<uint32_t>(candidate), path, found)) return true;
          if (isStop) break;
        }
        return false;
      });
}

// Reads one folder: gets its clusters, claims them with EnterDirectory, reports its files and
// collects its folders in `found`. On true the folder stays entered and WalkFolders leaves it once
// its subfolders are done; on false it has been left again or was not entered, so WalkDirectory
// can try another candidate.
template <class Volume>
bool ScanFATCommon::ReadFolder(Volume& volume, const PendingFolder& folder, uint32_t cluster, const FatWalkPath& path,
                               std::vector<PendingFolder>& found) {
  const bool fat16 = m_Flavor == Flavor::FAT16;
  std::vector<uint32_t> chain;
  bool deletedRun = false;
  bool endUnseen = false;
  if (!volume.GetFileClusterList(cluster, chain, 0)) {
    // A deleted folder's chain was cleared with it: its first cluster is free again.
    uint32_t link = 1;
    deletedRun = volume.ReadFAT(cluster, link) && link == 0;
    // When the entry is not free or cannot be read, nothing tells where the folder goes on, so
    // just its first cluster is read.
    chain = deletedRun ? DeletedFolderRun(volume, cluster, &endUnseen) : std::vector<uint32_t>{cluster};
  }
  // A folder entry that points at an ancestor is not followed, nor one whose clusters were read enough.
  ClusterSequence clusters = ClusterSequence::Of(chain);
  clusters.count = EnterDirectory(clusters, folder.live);
  if (clusters.count == 0) return false;
  if (deletedRun) {
    // The run's end is open only if this walk takes the whole run; when the guard cuts it shorter,
    // the last cluster of the run is not reached here.
    if (endUnseen && clusters.count == chain.size()) {
      m_OrphansDue = true;
      m_OpenRunEnds.push_back(chain.back());
    }
    m_DeletedFolderClusters.insert(chain.begin(), chain.begin() + static_cast<ptrdiff_t>(clusters.count));
  }

  bool isFolder = true;
  // A file entry whose high word is 0 takes the last one seen in this folder, at first the
  // folder's own. In a folder at cluster 0x00031234, an entry with high word 0 and low word 0x0010
  // gives 0x00030010.
  uint32_t lastHigh = cluster >> 16;
  const WalkedFolder walked = MakeWalkedFolder(path);
  const bool live = WalkingLive();
  ForEachDirectoryCluster(volume.Heap(), clusters, [&](const FatDirectoryCluster& dir) {
    if (CheckStop()) return false;
    // Checked on the first cluster alone, since later clusters of a folder have no "." entry.
    // FAT32 compares just the low word, because the high word may be the part that was lost.
    if (dir.index == 0 && !folder.root) {
      const uint8_t* dot = dir.Entry(0);
      isFolder = dot[0] == '.' && (fat16 || fatdir::ClusterLow(dot) == (cluster & 0xFFFF));
      if (!isFolder) return false;
    }
    for (size_t i = 0; i < dir.count; ++i) {
      if (CheckStop()) return false;
      const uint8_t* e = dir.Entry(i);
      // Ends this cluster's entries only: the callback still answers true, unlike the false it
      // gives for a stop.
      if (e[0] == 0x00) break;
      const uint8_t attr = fatdir::Attr(e);
      if (attr == fatdir::kAttrLongName) continue;
      if (!(attr & fatdir::kAttrDirectory)) {
        uint32_t start = fatdir::FirstCluster(e);
        if (!fat16) {
          const uint32_t high = fatdir::ClusterHigh(e) != 0 ? fatdir::ClusterHigh(e) : lastHigh;
          lastHigh = high;
          start = (high << 16) | fatdir::ClusterLow(e);
        }
        ReportWalkedFile(volume, dir.entries, dir.before + i, walked, start);
        continue;
      }
      PendingFolder inner;
      inner.name = EntryName(volume, dir.entries, dir.before + i);
      if (IsDotName(inner.name)) continue;
      const uint32_t v = fatdir::FirstCluster(e);
      const bool deleted = fatdir::IsDeleted(e);
      const bool sized = fatdir::Size(e) != 0;
      inner.cluster = v;
      inner.live = live && !deleted;
      // FAT16 marks what lies below a deleted or sized folder entry as deleted. On FAT32 a sized
      // entry with a cluster up to 0xFFFF is taken as one whose high word may be lost: 5 will be
      // tried as 5, 65541 and so on, while 0x00020005 is used as it is.
      if (fat16) {
        inner.parentDirIsDel = sized || deleted ? true : folder.parentDirIsDel;
      } else if (sized) {
        inner.parentDirIsDel = v <= 0xFFFF;
        inner.anyHighWord = v <= 0xFFFF;
        // The cluster is a guess, so it must not use up the one reading that the guard grants to
        // live entries.
        if (inner.anyHighWord) inner.live = false;
      } else {
        inner.parentDirIsDel = deleted ? false : folder.parentDirIsDel;
      }
      found.push_back(std::move(inner));
    }
    return true;
  });
  // Undoes EnterDirectory. A stop before the first cluster was checked leaves isFolder true, and
  // then WalkFolders does the leaving.
  if (!isFolder) LeaveDirectory();
  return isFolder;
}

// Goes one folder up: finds the entry for subCluster in the folder at intoCluster, puts its name
// in front of sourcePath and answers the ".." cluster of intoCluster. If cluster 10 has ".." 5 and
// lists cluster 20 as "B", the path "" becomes "B/" and the answer is 5. An answer of 0 means
// either that no step was possible or that the next parent is the root; in the second case the
// name has still been added.
template <class Volume>
uint32_t ScanFATCommon::ParentStep(Volume& volume, uint32_t intoCluster, uint32_t subCluster,
                                   std::u32string& sourcePath) {
  const uint32_t clusterSize = volume.m_ClusterSize;
  // Room for three entries: ".", ".." and at least one that could name subCluster.
  if (clusterSize < 96) return 0;
  std::vector<uint8_t> buffer(clusterSize, 0);
  if (!volume.ReadCluster(intoCluster, buffer.data(), clusterSize)) return 0;
  const uint8_t* p = buffer.data();
  // The "." entry must point at the cluster itself; otherwise the block is a stale copy or other
  // data.
  if (!IsDirectoryBlock(p) || fatdir::FirstCluster(p) != intoCluster) return 0;
  const uint32_t grandParent = fatdir::FirstCluster(p + 32);
  if (grandParent == intoCluster) return 0;
  for (size_t i = 2; i < clusterSize / 32; ++i) {
    if (isStop) return 0;
    const uint8_t* e = p + i * 32;
    if (e[0] == 0x00) return 0;
    const uint8_t attr = fatdir::Attr(e);
    if (attr == fatdir::kAttrLongName || !(attr & fatdir::kAttrDirectory) || fatdir::FirstCluster(e) != subCluster)
      continue;
    sourcePath = EntryName(volume, p, i) + U"/" + sourcePath;
    return grandParent;
  }
  return 0;
}

// Looks at each readable cluster from 2 to clusterCount - 1 as if it held folder entries, without
// following the FAT. A cluster that starts like a folder gets a path from its parents where one
// can be rebuilt; files in the others go under the shared lost folder. Answers false when stopped.
template <class Volume>
bool ScanFATCommon::FormattedSweep(Volume& volume, const std::u32string& rootDir) {
  const uint32_t clusterCount = volume.m_ClusterCount;
  const uint32_t clusterSize = volume.m_ClusterSize;
  CFatLongNameSweep longNames;
  std::vector<uint32_t> topClusters;
  std::unordered_map<uint32_t, size_t> topPosition;
  bool stopped = false;
  if (clusterCount <= 2) return true;
  const std::string lostFolderText = PathText(rootDir + U"LostDir1/");
  const uint64_t lostFolderSerial = ++m_FolderSerial;
  std::string relativeText;
  // Cluster 1 never reads: the sweep starts at 2.
  CClusterWindowReader reader = volume.Heap().Windows(ClusterSequence::Run(2, clusterCount - 2));
  ClusterWindow window;
  constexpr uint64_t kProgressClusters = 300;
  while (!stopped && reader.Next(window)) {
    if (window.zeros) {
      // Clusters of zeros hold no entry and are no folder's first: only their progress is due.
      stopped = CheckStop();
      const uint64_t end = 2 + window.firstIndex + window.count;
      // Rounds up to the next multiple of 300: a window starting at cluster 600 reports 600 first,
      // one starting at 601 reports 900.
      const uint64_t firstPoint = (2 + window.firstIndex + kProgressClusters - 1) / kProgressClusters;
      for (uint64_t c = firstPoint * kProgressClusters; !stopped && c < end; c += kProgressClusters) {
        setProgress(c, clusterCount, rootDir);
      }
      continue;
    }
    for (uint64_t k = 0; k < window.count; ++k) {
      if (CheckStop()) {
        stopped = true;
        break;
      }
      const uint64_t c = 2 + window.firstIndex + k;
      if (c % kProgressClusters == 0) setProgress(c, clusterCount, rootDir);
      if (!(*window.readable)[k]) continue;
      const uint8_t* data = window.data + k * clusterSize;

      std::u32string relative;
      if (IsDirectoryBlock(data)) {
        // h is the folder's own cluster and g its parent's. A g of 0 means the parent is the root:
        // no name is looked up, and the folder's files go under the shared lost folder.
        uint32_t h = fatdir::FirstCluster(data);
        uint32_t g = fatdir::FirstCluster(data + 32);
        uint32_t top = h;
        if (g != 0) {
          std::unordered_set<uint32_t> seen;
          for (unsigned step = 0;; ++step) {
            // A parent chain that loops or runs too deep is cut where it turns.
            const uint32_t r = step < kMaxParentSteps && seen.insert(g).second ? ParentStep(volume, g, h, relative) : 0;
            if (r == 0) {
              top = g;
              break;
            }
            h = g;
            g = r;
          }
        }
        // Folders with the same top cluster share one number, given from 0 in the order the tops
        // are met. emplace keeps the first number when a top comes up again.
        if (topPosition.emplace(top, topClusters.size()).second) topClusters.push_back(top);
        if (!relative.empty()) {
          const std::string position = std::to_string(topPosition[top]);
          relative = rootDir + U"LostDir" + std::u32string(position.begin(), position.end()) + U"\\" + relative;
        }
      }
      // Most clusters are no folder's first: they share one folder text.
      const std::string& folderText = relative.empty() ? lostFolderText : (relativeText = PathText(relative));
      // A folder with a path of its own gets a fresh serial, which makes the first record found in
      // it take the new path.
      const uint64_t folderSerial = relative.empty() ? lostFolderSerial : ++m_FolderSerial;

      const size_t before = (window.kept + k * clusterSize) / 32;
      const uint8_t* entries = window.data - window.kept;
      size_t inUse = 0;  // entries known not to end the folder
      for (size_t i = 0; i < clusterSize / 32; ++i) {
        if (CheckStop()) break;
        const uint8_t* e = entries + (before + i) * 32;
        const FatSweptEntry kind = ClassifySweptEntry(volume, e);
        if (kind == FatSweptEntry::End) break;
        // An end at entry 5 leaves inUse at 5, while an entry that fits no folder is itself
        // counted. EndCluster is given this number along with the cluster.
        inUse = i + 1;
        if (kind == FatSweptEntry::NotAFolder) break;
        if (kind != FatSweptEntry::File) continue;
        CountOne(FileRecordCount);
        NSDeletedFileModel& record = m_Record;
        // The name straight into the record as UTF-8: the long name, else the 8.3 name.
        if (longNames.NameOf(data, i, record.FileName) == 0)
          FatShortFileNameUtf8(e, Volume::kShortNameRule, record.FileName);
        if (record.FileName.empty()) continue;
        if (m_RecordFolder != folderSerial) {
          record.Path = folderText;
          m_RecordFolder = folderSerial;
        }
        m_TimeText.Format(fatdir::WriteDate(e), fatdir::WriteTime(e), record.WriteTime);
        record.FileSize = fatdir::Size(e);
        record.StartCluster = fatdir::FirstCluster(e);
        // The sweep does not work out recoverability; -1 lies outside the 0 to 100 of a
        // percentage.
        record.PerRecoverSuccess = -1;
        record.FileRecord = 0;
        record.DeleteMark = fatdir::IsDeleted(e);
        Report(record);
      }
      longNames.EndCluster(data, clusterSize / 32, inUse);
    }
  }
  return !stopped;
}

// The template bodies exist only in this source file, so ScanFAT16.cpp and ScanFAT32.cpp can link
// only against the instantiations listed here. A new call from there with another template or
// volume class needs its own line.
template bool ScanFATCommon::WalkDirectory(CFAT32Volume&, uint32_t, const std::u32string&, bool, bool, bool);
template bool ScanFATCommon::ReadFolder(CFAT32Volume&, const PendingFolder&, uint32_t, const FatWalkPath&,
                                        std::vector<PendingFolder>&);
template bool ScanFATCommon::ReadFolder(CFATVolume&, const PendingFolder&, uint32_t, const FatWalkPath&,
                                        std::vector<PendingFolder>&);
template bool ScanFATCommon::WalkDirectory(CFATVolume&, uint32_t, const std::u32string&, bool, bool, bool);
template void ScanFATCommon::ReportWalkedFile(CFATVolume&, const uint8_t*, size_t, const WalkedFolder&, uint32_t,
                                              CFatLongNameSweep*);
template void ScanFATCommon::ReportWalkedFile(CFAT32Volume&, const uint8_t*, size_t, const WalkedFolder&, uint32_t,
                                              CFatLongNameSweep*);
template bool ScanFATCommon::FormattedSweep(CFAT32Volume&, const std::u32string&);
template bool ScanFATCommon::FormattedSweep(CFATVolume&, const std::u32string&);
template uint32_t ScanFATCommon::ParentStep(CFAT32Volume&, uint32_t, uint32_t, std::u32string&);
template uint32_t ScanFATCommon::ParentStep(CFATVolume&, uint32_t, uint32_t, std::u32string&);
template std::u32string ScanFATCommon::EntryName(CFATVolume&, const uint8_t*, size_t);
