// The file-system scanners of the service: one include and one entry per scanner.
// A volume kind that no entry takes ends its scan at once with "无法访问磁盘".
#include "ScannerRegistry.h"

// FAT family:

// NTFS:

std::vector<ScannerRegistration> BuiltInScanners() {
  std::vector<ScannerRegistration> table;
  // FAT family ("msdos" with "MS-DOS (FAT32)" is FAT32, any other type FAT16; "exfat"):

  // NTFS ("ntfs"):

  return table;
}
