// The file-system scanners of the service: one include and one entry per scanner.
// A volume kind that no entry takes ends its scan at once with "无法访问磁盘".
#include "ScannerRegistry.h"

#include "ScanExFAT.h"
#include "ScanFAT16.h"
#include "ScanFAT32.h"
#include "ScanNTFS.h"

std::vector<ScannerRegistration> BuiltInScanners() {
  std::vector<ScannerRegistration> table;
  table.push_back(ScannerEntry<ScanFAT32>("FAT32Scan", VolumeFileSystem::FAT32));
  table.push_back(ScannerEntry<ScanFAT16>("FAT16Scan", VolumeFileSystem::FAT16));
  table.push_back(ScannerEntry<ScanExFAT>("EXFATScan", VolumeFileSystem::ExFAT));
  table.push_back(ScannerEntry<ScanNTFS>("NTFSScan", VolumeFileSystem::NTFS));
  return table;
}
