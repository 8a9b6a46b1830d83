#pragma once
// The limits each caller gives its readers. Two tiles and one preview at once make the
// application's 512 MiB: the whole is bounded by these ceilings, not by a prediction.

#include "PictureReader.h"

#include <chrono>
#include <cstdint>

namespace picture_reader_limits {

inline constexpr uint64_t kMiB = 1024 * 1024;

// A decode reads what it needs of the file, and a reader may read parts of it again (a format's
// index at the end, Qt's reader looking at the start): twice the file and some.
inline constexpr uint64_t FitReadBytes(uint64_t size) {
  return size > (UINT64_MAX - 16 * kMiB) / 2 ? UINT64_MAX : 2 * size + 16 * kMiB;
}

// The service's judgement of a found picture: the header wherever it lies within 4 MiB.
inline PictureReaderLimits Judge() { return {64 * kMiB, std::chrono::seconds(5), 4 * kMiB}; }
// A tile of the results' grid.
inline PictureReaderLimits TileFit(uint64_t size) { return {128 * kMiB, std::chrono::seconds(10), FitReadBytes(size)}; }
// The preview window's picture.
inline PictureReaderLimits PreviewFit(uint64_t size) {
  return {256 * kMiB, std::chrono::seconds(10), FitReadBytes(size)};
}
// The service's kept thumbnail of a large picture.
inline PictureReaderLimits Compress(uint64_t size) {
  return {256 * kMiB, std::chrono::seconds(10), FitReadBytes(size)};
}

}  // namespace picture_reader_limits
