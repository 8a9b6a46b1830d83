#pragma once
// Files of an HFS+ or HFSX volume found through its journal: the live transactions first, then
// the expired part of the journal buffer; each file record with data becomes a record. No scan
// request reaches this scanner yet (the volume kinds "hfs" and "apfs" have none).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CHFSPlusVolume.h"
#include "ScannerBase.h"

class ScanHFS : public ScannerBase {
 public:
  // The two paths are not used: the journal is read from the raw device.
  void scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir);
  bool formattedScan(const std::string& bsdName, const std::string& rootDir);
  void setProgress(uint64_t progress, uint64_t total, const std::string& currentDir);
};

// Connects the volume reader to the scanner: progress of the two passes, found files, stops.
class CScanJournalCallback final : public IScanJournalCallback {
 public:
  CScanJournalCallback(ScanHFS& scanner, uint64_t total, uint32_t passes, uint32_t pass)
      : m_Scanner(scanner), m_Total(total), m_Passes(passes), m_Pass(pass) {}
  void SetPass(uint32_t pass) { m_Pass = pass; }

  bool IsStop() override { return m_Scanner.isStop; }
  bool IsPause() override { return m_Scanner.isPause; }
  void ScanCompleteBytes(uint64_t bytes) override;
  void Find(uint32_t fileID, const std::u32string& folderPath, const std::u32string& name, const std::u32string& time,
            uint64_t size, const HFSPlusForkData& dataFork) override;
  void Abort() override;
  void SetTotalBytes(uint64_t bytes) override { m_Total = bytes; }

 private:
  ScanHFS& m_Scanner;
  uint64_t m_Total;
  uint32_t m_Passes;
  uint32_t m_Pass;
};

// Opens the volume and reads nothing.
class ScanAPFS {
 public:
  void scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir);
  bool OpenVolume(const std::string& bsdName);
  ~ScanAPFS();

 private:
  int m_fd = -1;
};
