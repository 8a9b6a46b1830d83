#pragma once
// Deleted-file and formatted scans of a FAT32 volume.
#include <cstdint>
#include <string>

#include "ScanFATCommon.h"

class CFAT32Volume;

class ScanFAT32 : public ScanFATCommon {
 public:
  ScanFAT32() : ScanFATCommon(Flavor::FAT32) {}

  // The deleted-file scan: every file entry below the scan path (or the root), live or deleted.
  void scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir);
  // The formatted scan: every cluster read as directory entries.
  void formattedScan(const std::string& bsdName, const std::string& rootDir);

  bool intoDir(CFAT32Volume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
               bool parentDirIsDel);
  uint32_t FindParentDir(CFAT32Volume& volume, uint32_t intoCluster, uint32_t subCluster, std::u32string& sourcePath);
};
