#pragma once
// A file a deep scan found: `bytes` bytes at `offset` of the image named `image` in the device
// folder, named `name`, found by a scan that read `readBlockSize` bytes at a time.
#include <cstdint>
#include <string>

#include "DeepScanRange.h"
#include "NSFileData.h"

inline NSFileDataPtr DeepScanFile(const std::string& image, uint64_t offset, uint64_t bytes, const std::string& name,
                                  uint64_t readBlockSize = 64 * 1024) {
  NSFileDataPtr found = NSFileData::CreateDeep(DeepScanRange(image, offset, bytes, readBlockSize), "/x");
  found->setFileName(name);
  return found;
}
