/*
 * Decodes a PNM picture in one forward pass, holding one row at a time. The header gives the kind,
 * the sides and the largest sample value; each row is then read as text or bytes, brought to
 * samples of 0 to 255, widened to RGBA and handed to a scaler, which yields the finished picture.
 * Header and rows share one buffered reader, so each step must leave it exactly where the next
 * begins.
 */
#include "PnmRows.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace NSImageExpansion;

// The most bytes a header may take, comments and all.
constexpr uint64_t kMostHeaderBytes = 64 * 1024;

// The picture's bytes one at a time or a row at a time, read in blocks.
class Bytes {
 public:
  explicit Bytes(PictureSource& source) : source_(source) {}
  uint64_t Offset() const { return start_ + pos_; }
  // The next byte; -1 at the end.
  int Next() {
    if (pos_ == held_ && !Fill()) return -1;
    return buffer_[pos_++];
  }
  int Peek() {
    if (pos_ == held_ && !Fill()) return -1;
    return buffer_[pos_];
  }
  bool Take(uint8_t* out, size_t count) {
    while (count > 0) {
      if (pos_ == held_ && !Fill()) return false;
      const size_t part = std::min(count, held_ - pos_);
      std::memcpy(out, buffer_.data() + pos_, part);
      pos_ += part, out += part, count -= part;
    }
    return true;
  }

 private:
  // Called only once the buffer is used up, since it overwrites it. start_ is the source offset of
  // buffer_[0]; at the end held_ becomes 0, so start_ stays put and later calls fail again.
  bool Fill() {
    start_ += held_;
    pos_ = 0;
    held_ = source_.ReadAt(start_, buffer_.data(), buffer_.size());
    return held_ > 0;
  }

  PictureSource& source_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(64 * 1024);
  uint64_t start_ = 0;
  size_t held_ = 0, pos_ = 0;
};

bool Blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Blanks and, in a header, comments to the end of their line.
void SkipBlanks(Bytes& bytes, bool comments) {
  for (int c = bytes.Peek(); c >= 0 && (Blank(c) || (comments && c == '#')); c = bytes.Peek()) {
    if (c == '#') {
      while ((c = bytes.Next()) >= 0 && c != '\n' && bytes.Offset() < kMostHeaderBytes) {}
    } else {
      bytes.Next();
    }
    // Only a header is bounded: once past the limit the skip stops, and Number fails unless a
    // digit comes next.
    if (comments && bytes.Offset() >= kMostHeaderBytes) return;
  }
}

// A decimal number of at most 65535 (a sample) or UINT32_MAX (a side).
std::optional<uint32_t> Number(Bytes& bytes, bool header, uint64_t most) {
  SkipBlanks(bytes, header);
  uint64_t value = 0;
  int digits = 0;
  for (int c = bytes.Peek(); c >= '0' && c <= '9'; c = bytes.Peek()) {
    value = value * 10 + static_cast<uint64_t>(bytes.Next() - '0');
    // Checked after each digit, so value cannot overflow however long the number is. The byte
    // after the digits is only peeked at and stays unread, which lets ReadHeader check the blank
    // that ends the header.
    if (value > most) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

struct Layout {
  int kind = 0;  // 1 to 6
  // maxValue stays 1 for the bitmap kinds 1 and 4, whose headers carry none.
  uint32_t width = 0, height = 0, maxValue = 1;
  int channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
};

bool ReadHeader(Bytes& bytes, Layout& layout) {
  if (bytes.Next() != 'P') return false;
  // At the end of the bytes Next gives -1, which lands below 1 and is refused with the other
  // unknown kinds.
  layout.kind = bytes.Next() - '0';
  if (layout.kind < 1 || layout.kind > 6) return false;
  const std::optional<uint32_t> width = Number(bytes, true, UINT32_MAX);
  const std::optional<uint32_t> height = width ? Number(bytes, true, UINT32_MAX) : std::nullopt;
  if (!height || *width == 0 || *height == 0) return false;
  layout.width = *width, layout.height = *height;
  if (layout.kind != 1 && layout.kind != 4) {
    const std::optional<uint32_t> most = Number(bytes, true, 65535);
    if (!most || *most == 0) return false;
    layout.maxValue = *most;
  }
  // One blank ends the header of pixels stored as bytes.
  return layout.kind <= 3 || Blank(bytes.Next());
}

uint8_t Scaled(uint32_t value, uint32_t most) {
  // Adding half of most rounds to the nearest: 1 of 2 gives (255 + 1) / 2 = 128. The value must
  // not exceed most, which must not be 0, or the result would not fit a byte.
  return static_cast<uint8_t>((uint64_t{value} * 255 + most / 2) / most);
}

// One row's samples, 0 to 255, `channels` a pixel.
bool ReadRow(Bytes& bytes, const Layout& layout, std::vector<uint8_t>& raw, std::vector<uint8_t>& samples) {
  const size_t count = size_t{layout.width} * static_cast<size_t>(layout.channels());
  switch (layout.kind) {
    case 1:
      for (size_t k = 0; k < count; ++k) {
        SkipBlanks(bytes, false);
        // One character is one pixel, as the digits may stand without blanks between them: 0110 is
        // four pixels, which Number would read as one.
        const int c = bytes.Next();
        if (c != '0' && c != '1') return false;
        samples[k] = c == '1' ? 0 : 255;
      }
      return true;
    case 2:
    case 3:
      for (size_t k = 0; k < count; ++k) {
        const std::optional<uint32_t> value = Number(bytes, false, layout.maxValue);
        if (!value) return false;
        samples[k] = Scaled(*value, layout.maxValue);
      }
      return true;
    case 4: {
      // Each row starts on a new byte, its first pixel in the highest bit: 10 pixels take 2 bytes,
      // and pixel 9 is bit 6 of the second. A set bit is black.
      const size_t rowBytes = (size_t{layout.width} + 7) / 8;
      if (!bytes.Take(raw.data(), rowBytes)) return false;
      for (size_t x = 0; x < layout.width; ++x) samples[x] = (raw[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      return true;
    }
    default: {
      const bool wide = layout.maxValue > 255;
      if (!bytes.Take(raw.data(), count * (wide ? 2 : 1))) return false;
      for (size_t k = 0; k < count; ++k) {
        // Two-byte samples have the high byte first: 1 and 44 make 300.
        const uint32_t value = wide ? uint32_t{raw[2 * k]} << 8 | raw[2 * k + 1] : raw[k];
        if (value > layout.maxValue) return false;
        samples[k] = Scaled(value, layout.maxValue);
      }
      return true;
    }
  }
}

}  // namespace

bool DecodePnmToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image) {
  Bytes bytes(source);
  Layout layout;
  // The width is bounded before the row buffers are sized from it.
  if (!ReadHeader(bytes, layout) || layout.width > kMaxRowWidth) return false;
  std::optional<RowScaler> scaler = ScalerFor(layout.width, layout.height, room);
  if (!scaler) return false;
  const size_t count = size_t{layout.width} * static_cast<size_t>(layout.channels());
  // Two bytes a sample is the most a row stored as bytes takes, so raw serves every kind.
  std::vector<uint8_t> raw(count * 2), samples(count), rgba(size_t{layout.width} * 4);
  for (uint32_t y = 0; y < layout.height; ++y) {
    if (!ReadRow(bytes, layout, raw, samples)) return false;
    for (size_t x = 0; x < layout.width; ++x) {
      const uint8_t* pixel = &samples[x * static_cast<size_t>(layout.channels())];
      rgba[x * 4] = pixel[0];
      rgba[x * 4 + 1] = layout.channels() == 3 ? pixel[1] : pixel[0];
      rgba[x * 4 + 2] = layout.channels() == 3 ? pixel[2] : pixel[0];
      rgba[x * 4 + 3] = 255;
    }
    scaler->AddRow(rgba.data());
  }
  image = scaler->Take();
  return true;
}
