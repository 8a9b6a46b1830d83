// The file-system scanners of the service: one include and one entry per scanner.
// A volume kind that no entry takes ends its scan at once with "无法访问磁盘".
#include "ScannerRegistry.h"

#include "ScanExFAT.h"
#include "ScanFAT16.h"
#include "ScanFAT32.h"
#include "ScanNTFS.h"

std::vector<ScannerRegistration> BuiltInScanners() {
  std::vector<ScannerRegistration> table;
  // FAT family ("msdos" with "MS-DOS (FAT32)" is FAT32, any other type FAT16; "exfat"):
  table.push_back(ScannerEntry<ScanFAT32>("FAT32Scan", "msdos", IsFAT32VolumeType));
  table.push_back(ScannerEntry<ScanFAT16>("FAT16Scan", "msdos", IsOtherThanFAT32VolumeType));
  table.push_back(ScannerEntry<ScanExFAT>("EXFATScan", "exfat", AnyVolumeType));
  // NTFS ("ntfs"):
  table.push_back(ScannerEntry<ScanNTFS>("NTFSScan", "ntfs", AnyVolumeType));
  return table;
}
