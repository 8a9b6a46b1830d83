#pragma once
// A found picture's bytes as its reader's judgement asks for them, kept from the start on for the
// answer: the bytes of a picture judged and sent are read from the disk once (a walk that reads
// every block of it, then the answer, would read it twice). What the judgement reads in order from
// the start is kept; a read further on (a TIFF's directory at the end) passes through the last
// block read. The kept bytes are appended from that block, never zeroed first.

#include "PictureVerdict.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FoundPictureBytes {
 public:
  // `readBlock(index, into)` fills `into` (room for a whole block) with block `index` of the file,
  // the last one short, and says whether it could. Bytes are kept only of a file of at most
  // `mostKept` bytes (what one answer may hold); of a larger one, only the last block is.
  FoundPictureBytes(uint64_t size, uint64_t blockBytes, uint64_t mostKept,
                    std::function<bool(uint64_t index, uint8_t* into)> readBlock);
  FoundPictureBytes(const FoundPictureBytes&) = delete;
  FoundPictureBytes& operator=(const FoundPictureBytes&) = delete;

  // The file's bytes at offsets, for its reader; valid while this lives.
  const PictureByteReader& Reader() const { return reader_; }
  // The first `bytes` bytes (at most the file), those kept and the rest read on once, given up by
  // this; nullopt when a read failed, or once `stop` is set (nobody waits for them any longer).
  std::optional<std::vector<uint8_t>> TakeStart(uint64_t bytes, const std::atomic<bool>* stop = nullptr);

 private:
  uint64_t Read(uint64_t offset, uint8_t* into, uint64_t length);
  // The block holding `index` read into the last block; false when it could not be.
  bool Hold(uint64_t index);
  // The kept bytes grown to at least `end` (block by block, in order); false when a read failed.
  bool KeepTo(uint64_t end, const std::atomic<bool>* stop = nullptr);

  uint64_t size_;
  uint64_t blockBytes_;
  bool keeps_;
  std::function<bool(uint64_t, uint8_t*)> readBlock_;
  PictureByteReader reader_;
  std::vector<uint8_t> kept_;
  std::unique_ptr<uint8_t[]> block_;
  uint64_t blockIndex_ = UINT64_MAX;
};
