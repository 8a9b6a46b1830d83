#pragma once
// Reporting and walk guards shared by the FAT16, FAT32 and exFAT scanners.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ScannerBase.h"

class NSDeletedFileModel;

class FatScannerBase : public ScannerBase {
 public:
  // Deepest folder level a walk enters; deeper entries are corrupt or hostile.
  static constexpr unsigned kMaxDirectoryDepth = 128;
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

  // Walk guard. A folder is never entered inside itself (the chain of folders being walked)
  // nor too deep. A folder reached through live entries only is walked once as such, so it is
  // always listed under its own path even when a deleted folder's stale entry led into its
  // cluster first; other ways in walk one cluster a few times at most per scan, so stale
  // entries pointing at shared clusters cannot multiply the walk.
  void BeginWalk();
  bool EnterDirectory(uint32_t cluster, bool live);
  void LeaveDirectory();
  // True while the folder being walked was reached through live entries only.
  bool WalkingLive() const { return !m_Walking.empty() && m_Walking.back().live; }

 private:
  struct Walking {
    uint32_t cluster;
    bool live;
  };
  std::vector<Walking> m_Walking;  // the chain of folders being walked, outermost first
  std::unordered_set<uint32_t> m_LiveWalked;
  std::unordered_map<uint32_t, unsigned> m_StaleWalks;
};
