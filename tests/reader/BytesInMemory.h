#pragma once
// A picture's bytes held in memory, served to a reader as its parent serves them, and the request
// of a tile's fit of them.

#include "PictureReader.h"
#include "PictureReaderLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

inline uint64_t CopyAt(const std::vector<uint8_t>& bytes, uint64_t offset, uint8_t* into, uint64_t length) {
  if (offset >= bytes.size()) return 0;
  const uint64_t count = std::min<uint64_t>(length, bytes.size() - offset);
  std::memcpy(into, bytes.data() + offset, count);
  return count;
}

// The bytes must outlive the reader.
inline PictureByteReader ReaderOf(const std::vector<uint8_t>& bytes) {
  return [&bytes](uint64_t offset, uint8_t* into, uint64_t length) { return CopyAt(bytes, offset, into, length); };
}

// A tile's fit of the bytes into width x height, within a tile's limits.
inline PictureReaderRequest TileFitOf(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
  PictureReaderRequest request;
  request.task = PictureReaderTask::fit;
  request.size = bytes.size();
  request.width = width;
  request.height = height;
  request.limits = picture_reader_limits::TileFit(bytes.size());
  return request;
}
