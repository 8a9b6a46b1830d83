#pragma once
// The bytes a picture's header is read from, for the readers of each format: reads at offsets,
// bounded by the picture's size and the reach asked for, noting how far they went.

#include "PictureHeader.h"
#include "PictureSource.h"

#include <algorithm>

struct PictureHeaderSource {
  const PictureByteReader& read;
  uint64_t size;
  uint64_t reach;
  // A read was asked past the reach, within the picture.
  mutable bool pastReach = false;
  // The end of the furthest bytes read: the judgement needs no more of the file.
  mutable uint64_t furthest = 0;

  // Up to `length` bytes at `offset`, fewer only at the picture's end or on a failed read; a read
  // past the reach reads nothing.
  uint64_t Some(uint64_t offset, uint8_t* into, uint64_t length) const {
    if (offset >= size || length == 0) return 0;
    length = std::min(length, size - offset);
    if (offset > reach || length > reach - offset) {
      pastReach = true;
      return 0;
    }
    const uint64_t got = std::min(read(offset, into, length), length);
    furthest = std::max(furthest, offset + got);
    return got;
  }
  // Exactly `length` bytes at `offset`, else false.
  bool At(uint64_t offset, uint8_t* into, uint64_t length) const {
    if (offset > size || length > size - offset) return false;
    return length == 0 || Some(offset, into, length) == length;
  }
};

// The header's bytes as a decoder's own reading takes them: within the reach, noting how far.
class PictureHeaderBytes final : public PictureSource {
 public:
  explicit PictureHeaderBytes(const PictureHeaderSource& source) : source_(source) {}
  uint64_t Size() const override { return source_.size; }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override {
    return static_cast<size_t>(source_.Some(at, out, count));
  }

 private:
  const PictureHeaderSource& source_;
};

// `value` divided by `by`, rounded up (a count of blocks or of scaled pixels).
inline uint64_t DivUp(uint64_t value, uint64_t by) { return (value + by - 1) / by; }

// The readers of formats whose own library reads the header.
PictureHeader ReadTiffHeader(const PictureHeaderSource& source);
PictureHeader ReadGifHeader(const PictureHeaderSource& source);
PictureHeader ReadPngHeader(const PictureHeaderSource& source);
PictureHeader ReadJpegHeader(const PictureHeaderSource& source);
PictureHeader ReadWebpHeader(const PictureHeaderSource& source);
PictureHeader ReadBmpHeader(const PictureHeaderSource& source);
