#pragma once
// Where a picture's bytes are read from, at any offset: bytes in memory, or a file read a piece at
// a time, so that a decode in rows never needs the whole file at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual uint64_t Size() const = 0;
  // Up to `count` bytes from `at` into `out`: fewer only past the end or on a failing read.
  virtual size_t ReadAt(uint64_t at, uint8_t* out, size_t count) = 0;
  // True when all `count` bytes from `at` were read.
  bool ReadAll(uint64_t at, uint8_t* out, size_t count) { return ReadAt(at, out, count) == count; }
};

// Bytes that outlive the source, read in place.
class BytesSource final : public PictureSource {
 public:
  BytesSource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override {
    if (at >= size_) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size_ - at));
    std::memcpy(out, bytes_ + at, n);
    return n;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
};
