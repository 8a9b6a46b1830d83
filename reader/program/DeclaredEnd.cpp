#include "DeclaredEnd.h"

#include <algorithm>

namespace {

uint32_t Little32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

uint32_t Big32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// An icon or cursor: a count of entries of 16 bytes, each an image's size and offset.
uint64_t IconEnd(PictureSource& source) {
  uint8_t head[6];
  if (!source.ReadAll(0, head, sizeof head)) return 0;
  const unsigned count = unsigned{head[4]} | unsigned{head[5]} << 8;
  uint64_t end = 0;
  for (unsigned k = 0; k < count; ++k) {
    uint8_t entry[16];
    if (!source.ReadAll(6 + uint64_t{k} * 16, entry, sizeof entry)) break;
    end = std::max(end, uint64_t{Little32(entry + 12)} + Little32(entry + 8));
  }
  return end;
}

// An Apple icon: its length after its magic.
uint64_t AppleIconEnd(PictureSource& source) {
  uint8_t head[8];
  return source.ReadAll(0, head, sizeof head) ? Big32(head + 4) : 0;
}

// An icon's mask: one bit a pixel, rows of whole 32-bit words, at most 256 x 256, plus slack.
constexpr uint64_t kMostSkippedIconBytes = 32 * 1024;

}  // namespace

uint64_t DeclaredDataEnd(PictureSource& source, const std::string& qtFormat, uint64_t furthest) {
  if (qtFormat == "ico" || qtFormat == "cur") return std::min(IconEnd(source), furthest + kMostSkippedIconBytes);
  if (qtFormat == "icns") return AppleIconEnd(source);
  return 0;
}
