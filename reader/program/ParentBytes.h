#pragma once
// The picture's bytes as the decoders read them, through the parent (ParentReads.h). A picture
// whose reads the total cut needed more than the reader may read: whatever its decoder made of the
// rest, it is too large.

#include "ParentReads.h"
#include "PictureSource.h"
#include "ReaderWire.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The picture read through the parent in whole aligned blocks of 64 KiB.
class ParentBlocks : public PictureSource {
 public:
  explicit ParentBlocks(ParentBytes& bytes) : bytes_(bytes) {}
  uint64_t Size() const final { return bytes_.Size(); }

 protected:
  static constexpr uint64_t kBlockBytes = 64 * 1024;
  ParentBytes& bytes_;
};

// The bytes read in blocks, the last few kept: a decoder's many small reads become a few.
class BlockSource final : public ParentBlocks {
 public:
  using ParentBlocks::ParentBlocks;
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override;

 private:
  struct Block {
    uint64_t at = UINT64_MAX;
    uint64_t held = 0;
    uint64_t used = 0;
    std::vector<uint8_t> bytes;
  };
  Block& Holding(uint64_t at);

  std::array<Block, 4> blocks_;
  uint64_t uses_ = 0;
};

// The bytes read ahead in blocks, the last two runs of them held: a walk that looks at a few bytes
// here and there (a PNG's chunk headers, a JPEG's markers) costs a request per run rather than a
// round trip per look, whatever the load, and a look at the file's end and back costs no run
// again. A run that goes on where one ended is twice as long, up to the most one request reads;
// elsewhere a run is one block.
class ReadAheadSource final : public ParentBlocks {
 public:
  // A decode's reads: runs go on backwards too (a bottom-up BMP's rows), and once the reads have
  // gone on for a few runs, the next is asked for as soon as one is read, so that the parent sends
  // it while the decoder works.
  enum class Reading { looks, decode };
  explicit ReadAheadSource(ParentBytes& bytes, Reading reading = Reading::looks)
      : ParentBlocks(bytes), decode_(reading == Reading::decode) {}
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override;

 private:
  static constexpr uint64_t kMostRunBytes = reader_wire::kMostReadLength;
  struct Run {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t begun = 0;
    uint64_t held = 0;
    uint64_t length = 0;
    uint64_t used = 0;
  };
  // The run holding `at`, read when none does; null when nothing could be read there.
  const Run* Holding(uint64_t at, uint64_t needed);

  std::array<Run, 2> runs_;
  uint64_t uses_ = 0;
  const bool decode_;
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
