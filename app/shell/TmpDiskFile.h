#pragma once

// One RAM volume of the registry of volumes to recreate.

#include <cstdint>
#include <string>
#include <vector>

struct TmpDiskFile {
  bool hidden = false;
  bool indexed = false;
  std::string name;
  uint64_t size = 0;  // 512-byte sectors
  std::vector<std::string> folders;
};
