#include "FoundPictureBytes.h"

#include <algorithm>
#include <cstring>

FoundPictureBytes::FoundPictureBytes(uint64_t size, uint64_t blockBytes, uint64_t mostKept,
                                     std::function<bool(uint64_t index, uint8_t* into)> readBlock)
    : size_(size),
      blockBytes_(std::max<uint64_t>(blockBytes, 1)),
      keeps_(size <= mostKept),
      readBlock_(std::move(readBlock)),
      reader_([this](uint64_t offset, uint8_t* into, uint64_t length) { return Read(offset, into, length); }) {}

bool FoundPictureBytes::Hold(uint64_t index) {
  if (index == blockIndex_) return true;
  if (!block_) block_.reset(new uint8_t[blockBytes_]);
  blockIndex_ = UINT64_MAX;
  if (!readBlock_(index, block_.get())) return false;
  blockIndex_ = index;
  return true;
}

bool FoundPictureBytes::KeepTo(uint64_t end, const std::atomic<bool>* stop) {
  end = std::min(end, size_);
  if (kept_.size() >= end) return true;
  // Room doubles as the bytes are kept: a judgement that looks at a header only holds no room for
  // a whole record, and the bytes of one walked to its end are moved less than once on average.
  if (kept_.capacity() < end) {
    constexpr uint64_t kFirstRoomBytes = 4 * 1024 * 1024;
    kept_.reserve(static_cast<size_t>(std::min(size_, std::max({end, 2 * uint64_t{kept_.capacity()}, kFirstRoomBytes}))));
  }
  while (kept_.size() < end) {
    if (stop != nullptr && stop->load()) return false;
    const uint64_t at = kept_.size();
    if (!Hold(at / blockBytes_)) return false;
    const uint64_t within = at % blockBytes_;
    const uint64_t count = std::min(blockBytes_ - within, size_ - at);
    kept_.insert(kept_.end(), block_.get() + within, block_.get() + within + count);
  }
  return true;
}

uint64_t FoundPictureBytes::Read(uint64_t offset, uint8_t* into, uint64_t length) {
  if (offset >= size_) return 0;
  length = std::min(length, size_ - offset);
  // In order from the start (or within a block of the kept end): kept for the answer.
  if (keeps_ && offset <= kept_.size() + blockBytes_) {
    KeepTo(offset + length);
    const uint64_t got = offset < kept_.size() ? std::min<uint64_t>(length, kept_.size() - offset) : 0;
    std::memcpy(into, kept_.data() + offset, static_cast<size_t>(got));
    return got;
  }
  uint64_t done = 0;
  while (done < length) {
    const uint64_t at = offset + done;
    if (!Hold(at / blockBytes_)) break;
    const uint64_t within = at % blockBytes_;
    const uint64_t count = std::min({blockBytes_ - within, length - done, size_ - at});
    std::memcpy(into + done, block_.get() + within, static_cast<size_t>(count));
    done += count;
  }
  return done;
}

std::optional<std::vector<uint8_t>> FoundPictureBytes::TakeStart(uint64_t bytes, const std::atomic<bool>* stop) {
  bytes = std::min(bytes, size_);
  if (kept_.capacity() < bytes) kept_.reserve(static_cast<size_t>(bytes));
  if (!KeepTo(bytes, stop)) return std::nullopt;
  kept_.resize(static_cast<size_t>(bytes));
  std::optional<std::vector<uint8_t>> start(std::move(kept_));
  kept_ = {};
  return start;
}
