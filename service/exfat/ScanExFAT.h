#pragma once
// Deleted-file and formatted scans of an exFAT volume.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "FatScannerBase.h"

class CExFATVolume;

class ScanExFAT : public FatScannerBase {
 public:
  void scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir);
  void formattedScan(const std::string& bsdName, const std::string& rootDir);

  bool intoDir(CExFATVolume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
               bool parentDirIsDel, uint64_t fileSize, bool contiguous, bool formated);

  // First clusters met by formatted scans, kept for the scanner's life.
  std::vector<uint32_t> m_FindClusterList;

 private:
  struct CountedSet;
  bool Counted(CExFATVolume& volume, const uint8_t* set, unsigned secondaries, CountedSet& out) const;
  // pathText: the folder's path as its records carry it.
  void ReportFile(CExFATVolume& volume, const CountedSet& set, const std::string& pathText);
  // One folder of intoDir's walk (for WalkFolders).
  bool ReadFolder(CExFATVolume& volume, const PendingFolder& folder, const FatWalkPath& path, bool formated,
                  std::vector<PendingFolder>& found);
  bool Found(uint32_t cluster) const { return m_Found.count(cluster) != 0; }
  void AddFound(uint32_t cluster);

  std::unordered_set<uint32_t> m_Found;  // the same clusters as m_FindClusterList, for look-ups
};
