#pragma once
// A deep scan's record of `size` bytes at `offset` of the image named `image` in the device folder,
// found by a scan that read `readBlockSize` bytes at a time in steps of 512.
#include <cstdint>
#include <memory>
#include <string>

#include "NSDeepScanFileModel.h"

inline std::shared_ptr<NSDeepScanFileModel> DeepScanRange(const std::string& image, uint64_t offset, uint64_t size,
                                                          uint64_t readBlockSize = 64 * 1024) {
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->VolumeName = image;
  record->Offset = offset;
  record->FileSize = size;
  record->ReadBlockSize = readBlockSize;
  record->ScanBlockSize = 512;
  return record;
}
