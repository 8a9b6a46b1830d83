#pragma once
// Reporting and walk guards shared by the FAT16, FAT32 and exFAT scanners.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "ScannerBase.h"

class NSDeletedFileModel;

class FatScannerBase : public ScannerBase {
 public:
  // Deepest folder level a walk enters; deeper entries are corrupt or hostile.
  static constexpr unsigned kMaxDirectoryDepth = 128;

  void setProgress(uint64_t count, const std::u32string& currentDir);
  void setProgress(uint64_t count, uint64_t total, const std::u32string& currentDir);
  // The same with the folder already made into text.
  void ReportProgress(uint64_t count, uint64_t total, const std::string& currentDirText);

 protected:
  // Hands a record to the delegate and counts it.
  void Report(NSDeletedFileModel record);
  // Pause checkpoint; true when the scan is to stop.
  bool CheckStop();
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

  // Walk guard: a directory is entered at most once per scan (a folder entry pointing at
  // an ancestor or at a folder already walked is not followed) and never too deep.
  void BeginWalk();
  bool EnterDirectory(uint32_t cluster);
  void LeaveDirectory() { --m_Depth; }

 private:
  unsigned m_Depth = 0;
  std::unordered_set<uint32_t> m_WalkedDirectories;
};
