#include "BmpPixels.h"

#include <algorithm>
#include <vector>

namespace {

// Where a BITMAPINFOHEADER keeps the size of compressed pixels.
constexpr uint64_t kImageSizeAt = 14 + 20;
constexpr uint32_t kRle4 = 2;

bool UncompressedBmp(uint32_t compression) {
  // RGB, bit fields and alpha bit fields are rows as they lie; the others are compressed.
  return compression == 0 || compression == 3 || compression == 6;
}

// The pixels' bytes read a piece at a time, never past their end; a piece ends at a block's end,
// so no block is asked for before the runs come to it.
class RunBytes {
 public:
  RunBytes(PictureSource& source, uint64_t at, uint64_t end) : source_(source), at_(at), end_(end) {}
  // The next byte, or -1 at the end.
  int Next() {
    if (next_ == held_) {
      if (at_ >= end_) return -1;
      const uint64_t blockEnd = (at_ / piece_.size() + 1) * piece_.size();
      held_ = source_.ReadAt(at_, piece_.data(), static_cast<size_t>(std::min(blockEnd, end_) - at_));
      next_ = 0;
      if (held_ == 0) return -1;
      at_ += held_;
    }
    return piece_[next_++];
  }
  bool Skip(uint64_t count) {
    for (; count > 0; --count)
      if (Next() < 0) return false;
    return true;
  }
  // The offset of the next byte.
  uint64_t At() const { return at_ - (held_ - next_); }

 private:
  PictureSource& source_;
  uint64_t at_;
  uint64_t end_;
  std::vector<uint8_t> piece_ = std::vector<uint8_t>(64 * 1024);
  size_t held_ = 0;
  size_t next_ = 0;
};

}  // namespace

std::optional<uint64_t> BmpClaimedDataEnd(PictureSource& source, const BmpHead& bmp) {
  if (UncompressedBmp(bmp.compression)) {
    // Sides of up to 31 bits at 32 bits a pixel: the sum saturates.
    const uint64_t rowBytes = (bmp.width * bmp.bits + 31) / 32 * 4;
    if (rowBytes != 0 && bmp.height > (UINT64_MAX - bmp.pixelsAt) / rowBytes) return UINT64_MAX;
    return bmp.pixelsAt + rowBytes * bmp.height;
  }
  uint8_t field[4];
  if (bmp.infoBytes < 40 || !source.ReadAll(kImageSizeAt, field, sizeof field)) return std::nullopt;
  const uint64_t imageBytes = BmpLe(field, sizeof field);
  if (imageBytes == 0) return std::nullopt;
  return bmp.pixelsAt + imageBytes;
}

bool BmpRunsComplete(PictureSource& source) { return BmpRunsEnd(source).has_value(); }

std::optional<uint64_t> BmpRunsEnd(PictureSource& source) {
  BmpHead bmp;
  if (ReadBmpHead(source, bmp) != BmpHeadRead::runLength || bmp.pixelsAt >= source.Size()) return std::nullopt;
  const uint64_t end = std::min(BmpClaimedDataEnd(source, bmp).value_or(UINT64_MAX), source.Size());
  RunBytes bytes(source, bmp.pixelsAt, end);
  const bool fourBits = bmp.compression == kRle4;
  uint64_t x = 0, y = 0;
  // Each pair of bytes moves on at least one pixel or one row, or ends: the walk ends with the
  // bytes or the rows.
  while (y < bmp.height && !(y + 1 == bmp.height && x >= bmp.width)) {
    const int count = bytes.Next();
    const int code = bytes.Next();
    if (count < 0 || code < 0) return std::nullopt;
    if (count > 0) {
      x += static_cast<uint64_t>(count);
    } else if (code == 0) {
      x = 0, ++y;
    } else if (code == 1) {
      return bytes.At();
    } else if (code == 2) {
      const int dx = bytes.Next();
      const int dy = bytes.Next();
      if (dx < 0 || dy < 0) return std::nullopt;
      x += static_cast<uint64_t>(dx), y += static_cast<uint64_t>(dy);
    } else {
      // Pixels as they are, padded to whole pairs of bytes.
      const uint64_t stored = fourBits ? (static_cast<uint64_t>(code) + 1) / 2 : static_cast<uint64_t>(code);
      if (!bytes.Skip(stored + stored % 2)) return std::nullopt;
      x += static_cast<uint64_t>(code);
    }
  }
  // Every row covered: the end-of-line and end-of-picture marks that close them are its own too.
  for (int k = 0; k < 2; ++k) {
    const uint64_t before = bytes.At();
    const int count = bytes.Next(), code = bytes.Next();
    if (count != 0 || (code != 0 && code != 1)) return before;
    if (code == 1) break;
  }
  return bytes.At();
}
