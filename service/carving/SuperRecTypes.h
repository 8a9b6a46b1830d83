#pragma once

#include <cstdint>

// A handler's first-level signature: bytes from offset 0 of the file.
struct SUPERREC_SIMPLETYPE {
  uint8_t Sign[256];
  int32_t SignLen;
};

enum : uint8_t {
  FLAG_SIZE = 1,
  FLAG_EXT = 2,
  FLAG_VALID = 4,
  FLAG_NAME = 8,
};

// What a handler reports about a candidate; bFlags says which fields it filled.
struct SUPERREC_FILEINFO {
  uint8_t cbSize;
  uint8_t bFlags;
  uint64_t llFileSize;
  char szExtName[21];
  uint8_t bValid;
  char szFileName[32];
};

// Bytes every test at a scan position may look at (the signature tree's depth).
constexpr uint32_t kScanProbeBytes = 256;
