#pragma once
// Reporting and walk guards shared by the FAT16, FAT32 and exFAT scanners.
#include <cstdint>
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

 protected:
  // Hands a record to the delegate and counts it.
  void Report(NSDeletedFileModel record);
  // Pause checkpoint; true when the scan is to stop.
  bool CheckStop();
  static std::string PathText(const std::u32string& path);

  // Walk guard: a directory is entered at most once per scan (a folder entry pointing at
  // an ancestor or at a folder already walked is not followed) and never too deep.
  void BeginWalk();
  bool EnterDirectory(uint32_t cluster);
  void LeaveDirectory() { --m_Depth; }

 private:
  unsigned m_Depth = 0;
  std::unordered_set<uint32_t> m_WalkedDirectories;
};
