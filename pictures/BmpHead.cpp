#include "BmpHead.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
// An information header's fields up to its compression, and where it holds its palette's count.
constexpr size_t kSidesAndCompression = 20;
constexpr size_t kPaletteCount = 32;
// From this size on the information header holds an alpha mask of its own.
constexpr uint32_t kHeaderWithAlphaMask = 56;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

}  // namespace

BmpHeadRead ReadBmpHead(PictureSource& source, BmpHead& bmp) {
  constexpr size_t h = kFileHeader;
  // The file header, an information header and the four masks after (or in) it.
  uint8_t head[h + kInfoHeader + 16] = {};
  const auto readTo = [&](size_t from, size_t end) { return source.ReadAll(from, head + from, end - from); };
  if (!readTo(0, h + 4)) return BmpHeadRead::cut;
  if (head[0] != 'B' || head[1] != 'M') return BmpHeadRead::refused;
  const uint32_t info = BmpLe(head + h, 4);
  bmp.infoBytes = info;
  if (info != kBmpCoreHeader && info < kInfoHeader) return BmpHeadRead::refused;
  // The fields to the compression's; the palette's count is read for a palette only.
  if (!readTo(h + 4, h + (info == kBmpCoreHeader ? kBmpCoreHeader : kSidesAndCompression))) return BmpHeadRead::cut;
  bmp.pixelsAt = BmpLe(head + 10, 4);
  bmp.paletteAt = h + info;
  if (info == kBmpCoreHeader) {
    bmp.width = BmpLe(head + h + 4, 2);
    bmp.height = BmpLe(head + h + 6, 2);
    bmp.bits = BmpLe(head + h + 10, 2);
  } else {
    const auto width = static_cast<int32_t>(BmpLe(head + h + 4, 4));
    const auto height = static_cast<int32_t>(BmpLe(head + h + 8, 4));
    if (width <= 0) return BmpHeadRead::refused;
    bmp.width = static_cast<uint64_t>(width);
    // A negative height is a picture stored top row first.
    bmp.topDown = height < 0;
    bmp.height = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    bmp.bits = BmpLe(head + h + 14, 2);
    bmp.compression = BmpLe(head + h + 16, 4);
  }
  if (bmp.width == 0 || bmp.height == 0) return BmpHeadRead::refused;
  switch (bmp.compression) {
    case kBitFields:
    case kAlphaBitFields: {
      if (bmp.bits != 16 && bmp.bits != 32) return BmpHeadRead::refused;
      // The masks follow a 40-byte header; later headers hold them in place, alpha's too.
      const size_t at = h + kInfoHeader;
      const size_t count = bmp.compression == kAlphaBitFields || info >= kHeaderWithAlphaMask ? 4 : 3;
      if (!readTo(at, at + 4 * count)) return BmpHeadRead::cut;
      for (size_t c = 0; c < count; ++c) bmp.masks[c] = BmpLe(head + at + 4 * c, 4);
      if (info == kInfoHeader) bmp.paletteAt = at + 4 * count;
      return BmpHeadRead::inRows;
    }
    case kRgb:
      if (bmp.bits == 16) {
        bmp.masks[0] = 0x7C00, bmp.masks[1] = 0x03E0, bmp.masks[2] = 0x001F;
      } else if (bmp.bits == 32) {
        bmp.masks[0] = 0x00FF0000, bmp.masks[1] = 0x0000FF00, bmp.masks[2] = 0x000000FF;
        // A header with an alpha mask gives a plain 32-bit pixel its alpha too (Qt reads it so).
        if (info >= kHeaderWithAlphaMask) {
          if (!readTo(h + kInfoHeader + 12, h + kInfoHeader + 16)) return BmpHeadRead::cut;
          bmp.masks[3] = BmpLe(head + h + kInfoHeader + 12, 4);
        }
      } else if (bmp.bits != 1 && bmp.bits != 4 && bmp.bits != 8 && bmp.bits != 24) {
        return BmpHeadRead::refused;
      } else if (bmp.bits <= 8 && info != kBmpCoreHeader) {
        if (!readTo(h + kPaletteCount, h + kPaletteCount + 4)) return BmpHeadRead::cut;
        bmp.colours = BmpLe(head + h + kPaletteCount, 4);
      }
      return BmpHeadRead::inRows;
    // Qt's reader takes run-length pixels of the one depth each is made for.
    case kRle8:
      return bmp.bits == 8 ? BmpHeadRead::runLength : BmpHeadRead::refused;
    case kRle4:
      return bmp.bits == 4 ? BmpHeadRead::runLength : BmpHeadRead::refused;
    default:
      return BmpHeadRead::refused;  // embedded JPEG or PNG data are not read
  }
}
