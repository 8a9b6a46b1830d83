#pragma once
// The limits each caller gives its readers. Two tiles and one preview at once make the
// application's 512 MiB, and a fit that ran out of memory is tried again with most of it, one at a
// time: the whole is bounded by these ceilings, not by a prediction.

#include "PictureReader.h"

#include <chrono>
#include <cstdint>

namespace picture_reader_limits {

inline constexpr uint64_t kMiB = 1024 * 1024;

inline constexpr uint64_t Plus(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// What a judgement reads of a header at most, wherever it lies (a TIFF's directory after all its
// pixels), and a format only Qt reads of its trial decode: past it, the picture is too large.
inline constexpr uint64_t kJudgedHeaderBytes = 4 * kMiB;

// A decode reads what it needs of the file, and a reader may read parts of it again (its header
// judged first, a format's index at the end, Qt's reader looking at the start): twice the file
// and some.
inline constexpr uint64_t FitReadBytes(uint64_t size) {
  return size > (UINT64_MAX - 16 * kMiB) / 2 ? UINT64_MAX : 2 * size + 16 * kMiB;
}

// The share of the whole decode budget a picture whose decode needs more than its first share
// is given, one such decode at a time: a progressive JPEG of up to 400 MiB of coefficients (60 MP
// of 4:4:4 sampling, 108 MP of 4:2:0), the most a picture within the bounds of a decode may
// hold, with the reader's rows and picture beside them.
inline constexpr uint64_t kLargeShareBytes = 448 * kMiB;

// What a judgement's reads may cost beyond the bytes it took: its header's looks, wherever they
// lie, each a block for a few bytes, up to kReadCostFactor times the header's share.
inline constexpr uint64_t kJudgedUnusedReadBytes = kReadCostFactor * kJudgedHeaderBytes;

// The service's judgement of a found picture of `size` bytes: its header wherever it lies, then
// the walk to its data end, which reads the picture at most once and costs each block once (it
// reads on in pieces); its reads cost no multiple of the record, only the header's looks besides.
inline PictureReaderLimits Judge(uint64_t size) {
  return {64 * kMiB, std::chrono::seconds(5), Plus(kJudgedHeaderBytes, size), kJudgedUnusedReadBytes};
}
// A tile of the results' grid.
inline PictureReaderLimits TileFit(uint64_t size) { return {128 * kMiB, std::chrono::seconds(10), FitReadBytes(size)}; }
// The preview window's picture.
inline PictureReaderLimits PreviewFit(uint64_t size) {
  return {256 * kMiB, std::chrono::seconds(10), FitReadBytes(size)};
}
// A tile's or a preview's fit tried again after its reader ran out of memory.
inline PictureReaderLimits LargeFit(uint64_t size) {
  return {kLargeShareBytes, std::chrono::seconds(10), FitReadBytes(size)};
}
// The service's kept thumbnail of a large picture: one at a time, as large as the largest fit.
inline PictureReaderLimits Compress(uint64_t size) {
  return {kLargeShareBytes, std::chrono::seconds(10), FitReadBytes(size)};
}

}  // namespace picture_reader_limits
