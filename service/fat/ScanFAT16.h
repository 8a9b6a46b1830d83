#pragma once
// Deleted-file and formatted scans of a FAT16 volume.
#include <cstdint>
#include <string>

#include "ScanFATCommon.h"

class CFATVolume;

class ScanFAT16 : public ScanFATCommon {
 public:
  ScanFAT16() : ScanFATCommon(Flavor::FAT16) {}

  void scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir);
  // YES when the sweep ran to its end; NO when it was stopped or the volume did not open.
  bool formattedScan(const std::string& bsdName, const std::string& rootDir);

  bool intoFDT(CFATVolume& volume, const std::u32string& rootDir);
  bool intoDir(CFATVolume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
               bool parentDirIsDel);
  uint32_t FindParentDir(CFATVolume& volume, uint32_t intoCluster, uint32_t subCluster, std::u32string& sourcePath);
};
