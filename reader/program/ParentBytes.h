#pragma once
// The picture's bytes, read through the parent on the reader's socket: the only way the reader
// reaches them. The parent answers within the picture and the reader's total; fewer bytes than
// asked mean the end of what it may read. A picture whose reads the total cut needed more than the
// reader may read: whatever its decoder made of the rest, it is too large.

#include "PictureSource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// All `count` bytes sent to the parent on `socket`; a parent gone ends the reader.
void SendToParent(int socket, const uint8_t* from, size_t count);
// All `count` bytes from the parent on `socket`; a parent gone ends the reader.
void ReceiveFromParent(int socket, uint8_t* into, size_t count);

class ParentBytes {
 public:
  ParentBytes(int socket, uint64_t size, uint64_t mostReadBytes)
      : socket_(socket), size_(size), mostReadBytes_(mostReadBytes) {}
  uint64_t Size() const { return size_; }
  // Up to `length` bytes at `offset`, asked for exactly; none past the reader's total.
  uint64_t Read(uint64_t offset, uint8_t* into, uint64_t length);
  // The end of the furthest bytes read.
  uint64_t Furthest() const { return furthest_; }
  // A read of bytes within the picture was refused or shortened for the reader's total.
  bool CutByTotal() const { return cutByTotal_; }

 private:
  int socket_;
  uint64_t size_;
  uint64_t mostReadBytes_;
  uint64_t readBytes_ = 0;
  uint64_t furthest_ = 0;
  bool cutByTotal_ = false;
};

// The bytes read in blocks, the last few kept: a decoder's many small reads become a few.
class BlockSource final : public PictureSource {
 public:
  explicit BlockSource(ParentBytes& bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.Size(); }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override;

 private:
  static constexpr uint64_t kBlockBytes = 64 * 1024;
  struct Block {
    uint64_t at = UINT64_MAX;
    uint64_t held = 0;
    uint64_t used = 0;
    std::vector<uint8_t> bytes;
  };
  Block& Holding(uint64_t at);

  ParentBytes& bytes_;
  std::array<Block, 4> blocks_;
  uint64_t uses_ = 0;
};

// The first `end` bytes of a source: a decode reads a picture's own data, not the rest of the
// record it was found in.
class SourcePrefix final : public PictureSource {
 public:
  SourcePrefix(PictureSource& source, uint64_t end) : source_(source), end_(std::min(end, source.Size())) {}
  uint64_t Size() const override { return end_; }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override {
    if (at >= end_) return 0;
    return source_.ReadAt(at, out, static_cast<size_t>(std::min<uint64_t>(count, end_ - at)));
  }

 private:
  PictureSource& source_;
  uint64_t end_;
};
