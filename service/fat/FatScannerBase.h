#pragma once
// Reporting and walk guards shared by the FAT16, FAT32 and exFAT scanners.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FatClusterWindow.h"
#include "FatWalkPath.h"
#include "ScannerBase.h"

class NSDeletedFileModel;

class FatScannerBase : public ScannerBase {
 public:
  // Walks of one folder cluster per scan through ways other than live entries.
  static constexpr unsigned kMaxStaleWalks = 4;

  void setProgress(uint64_t count, const std::u32string& currentDir);
  void setProgress(uint64_t count, uint64_t total, const std::u32string& currentDir);
  // The same with the folder already made into text.
  void ReportProgress(uint64_t count, uint64_t total, const std::optional<std::string>& currentDirText);

 protected:
  // Hands a record to the delegate and counts it.
  void Report(const NSDeletedFileModel& record);
  // Pause checkpoint; true when the scan is to stop. Inline: walks ask it for every entry.
  bool CheckStop() {
    if (isPause) Pause();
    return isStop;
  }
  static std::string PathText(const std::u32string& path);
  // False, after reporting "无法访问磁盘", when the volume did not open.
  bool VolumeOpened(bool opened);
  // Where a deleted-file scan starts: the folder of a scan path that exists on the mounted
  // volume and that lookup finds (a cluster from 2 to maxCluster), else the root.
  struct ScanStart {
    uint32_t cluster = 0;
    bool isRoot = true;
    std::u32string folder;
  };
  static ScanStart ChooseScanStart(const std::string& scanPath, const std::u32string& root, uint32_t rootCluster,
                                   uint32_t maxCluster, const std::function<uint32_t(const std::u32string&)>& lookup);

  // A folder entry met by a walk, entered once the entries of its own folder are listed.
  struct PendingFolder {
    std::u32string name;
    uint32_t cluster = 0;
    uint64_t size = 0;  // exFAT: the folder's length
    bool root = false;
    bool parentDirIsDel = false;
    bool live = false;         // FAT: reached through live entries only
    bool contiguous = false;   // exFAT: stored without a FAT chain
    bool anyHighWord = false;  // FAT32: its high word may be lost
  };
  // Walks the tree under `start` without recursion, as deep as it goes: each folder's files
  // are listed before its folders are entered. read(folder, path, found) reads one folder: it
  // enters it (EnterDirectory), lists its files under `path` (a FatWalkPath), adds its folders to `found` and
  // answers true; or answers false, having left it again or never entered it. Answers whether
  // `start` was read.
  template <class Read>
  bool WalkFolders(const PendingFolder& start, const std::u32string& startDir, Read&& read);

  // Walk guard. A folder is never entered inside itself (the chain of folders being walked).
  // The clusters walks read through live entries only are read once as such, so a folder is
  // always listed under its own path even when a deleted folder's stale entry led into its
  // cluster first, and live folders whose chains cross are not read twice; other ways in read
  // one cluster a few times at most per scan, so stale entries pointing at shared clusters
  // cannot multiply the walk. Every walk of a scan together thus reads each cluster a bounded
  // number of times.
  void BeginWalk();
  // How many of the folder's clusters (its first cluster first) the walk reads: those up to the
  // first one it has read enough; 0 when the folder is not entered.
  uint64_t EnterDirectory(ClusterSequence clusters, bool live);
  void LeaveDirectory();
  // True while the folder being walked was reached through live entries only.
  bool WalkingLive() const { return !m_Walking.empty() && m_Walking.back().live; }

 private:
  struct Walking {
    uint32_t cluster;
    bool live;
  };
  bool Claim(uint32_t cluster, bool live);

  std::vector<Walking> m_Walking;         // the chain of folders being walked, outermost first
  std::unordered_set<uint32_t> m_OnPath;  // their first clusters
  std::unordered_set<uint32_t> m_LiveWalked;
  std::unordered_map<uint32_t, unsigned> m_StaleWalks;
};

template <class Read>
bool FatScannerBase::WalkFolders(const PendingFolder& start, const std::u32string& startDir, Read&& read) {
  struct Open {
    std::vector<PendingFolder> folders;
    size_t next = 0;
    FatWalkPath::Mark mark;
  };
  FatWalkPath path(startDir);
  std::vector<Open> open(1);
  if (!read(start, path, open.back().folders)) return false;
  while (!open.empty() && !CheckStop()) {
    Open& top = open.back();
    if (top.next == top.folders.size()) {
      path.Leave(top.mark);
      open.pop_back();
      LeaveDirectory();
      continue;
    }
    const PendingFolder folder = std::move(top.folders[top.next++]);
    Open inner;
    inner.mark = path.Enter(folder.name);
    if (read(folder, path, inner.folders)) {
      open.push_back(std::move(inner));
    } else {
      path.Leave(inner.mark);
    }
  }
  for (; !open.empty(); open.pop_back()) LeaveDirectory();
  return true;
}
