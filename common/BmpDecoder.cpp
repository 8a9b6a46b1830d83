#include "FittedDecoders.h"
#include "ImageDecoders.h"

#include <bit>
#include <cstring>

namespace NSImageExpansion {
namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;
// From this size on the information header holds an alpha mask of its own.
constexpr uint32_t kHeaderWithAlphaMask = 56;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;
// The file header, an information header and the four masks after (or in) it: all the fields read.
constexpr size_t kHeadBytes = kFileHeader + kInfoHeader + 16;

uint32_t LeAt(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t k = 0; k < count; ++k) value |= static_cast<uint32_t>(bytes[k]) << (8 * k);
  return value;
}

// One channel given by a bit mask, widened to 8 bits as Qt's reader widens it (a narrower channel
// shifted to the top of the byte: 5 bits of 31 give 248; a wider one keeps its top 8 bits); 0
// without a mask.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::bit_width(mask >> shift);
  }
  uint8_t Of(uint32_t pixel) const {
    if (mask == 0) return 0;
    const uint32_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>(bits <= 8 ? value << (8 - bits) : value >> (bits - 8));
  }
};

struct BmpLayout {
  uint64_t width = 0;
  uint64_t height = 0;
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t masks[4] = {};        // red, green, blue, alpha (0: opaque)
  std::vector<uint8_t> palette;  // RGB triples
  uint64_t pixelsAt = 0;
  uint64_t stride = 0;  // rows are padded to 4 bytes
};

// The headers, checked against the source's size; false for a layout this decoder does not read
// or a picture past mostPixels.
bool ReadLayout(PictureSource& source, uint64_t mostPixels, BmpLayout& bmp) {
  const uint64_t size = source.Size();
  uint8_t head[kHeadBytes] = {};
  const size_t got = source.ReadAt(0, head, sizeof head);
  if (got < kFileHeader + 4 || head[0] != 'B' || head[1] != 'M') return false;
  const auto le = [&](size_t at, size_t count) { return at + count <= got ? LeAt(head + at, count) : 0; };
  const uint32_t header = le(kFileHeader, 4);
  if ((header != kCoreHeader && header < kInfoHeader) || header > size - kFileHeader) return false;
  const size_t h = kFileHeader;
  uint32_t colours = 0;
  if (header == kCoreHeader) {
    bmp.width = le(h + 4, 2);
    bmp.height = le(h + 6, 2);
    bmp.bits = le(h + 10, 2);
  } else {
    const auto width = static_cast<int32_t>(le(h + 4, 4));
    const auto height = static_cast<int32_t>(le(h + 8, 4));
    if (width <= 0 || height == 0) return false;
    bmp.width = static_cast<uint64_t>(width);
    bmp.topDown = height < 0;
    bmp.height = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    bmp.bits = le(h + 14, 2);
    bmp.compression = le(h + 16, 4);
    colours = le(h + 32, 4);
  }
  if (bmp.width == 0 || bmp.height == 0 || bmp.width > mostPixels || bmp.height > mostPixels / bmp.width) return false;
  uint64_t after = h + header;
  if (bmp.compression == kBitFields || bmp.compression == kAlphaBitFields) {
    if (bmp.bits != 16 && bmp.bits != 32) return false;
    // The masks follow a 40-byte header; later headers hold them in place, alpha's too.
    const size_t at = h + kInfoHeader;
    const bool alpha = bmp.compression == kAlphaBitFields || header >= kHeaderWithAlphaMask;
    const size_t count = alpha ? 4 : 3;
    if (got < at + 4 * count) return false;
    for (size_t c = 0; c < count; ++c) bmp.masks[c] = le(at + 4 * c, 4);
    if (header == kInfoHeader) after = at + 4 * count;
  } else if (bmp.compression == kRgb) {
    if (bmp.bits == 16) {
      bmp.masks[0] = 0x7C00, bmp.masks[1] = 0x03E0, bmp.masks[2] = 0x001F;
    } else if (bmp.bits == 32) {
      bmp.masks[0] = 0x00FF0000, bmp.masks[1] = 0x0000FF00, bmp.masks[2] = 0x000000FF;
      // A header with an alpha mask gives a plain 32-bit pixel its alpha too (Qt reads it so).
      if (header >= kHeaderWithAlphaMask) bmp.masks[3] = le(h + kInfoHeader + 12, 4);
    } else if (bmp.bits != 1 && bmp.bits != 4 && bmp.bits != 8 && bmp.bits != 24) {
      return false;
    }
  } else {
    return false;  // run-length and embedded JPEG or PNG data are not read
  }
  if (bmp.bits <= 8) {
    const uint32_t most = 1u << bmp.bits;
    const uint32_t count = colours == 0 || colours > most ? most : colours;
    const size_t entry = header == kCoreHeader ? 3 : 4;
    if (after > size || count > (size - after) / entry) return false;
    std::vector<uint8_t> entries(count * entry);
    if (!source.ReadAll(after, entries.data(), entries.size())) return false;
    bmp.palette.resize(static_cast<size_t>(most) * 3, 0);
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* bgr = &entries[k * entry];
      bmp.palette[k * 3] = bgr[2];
      bmp.palette[k * 3 + 1] = bgr[1];
      bmp.palette[k * 3 + 2] = bgr[0];
    }
  }
  bmp.pixelsAt = le(10, 4);
  bmp.stride = (bmp.width * bmp.bits + 31) / 32 * 4;
  // Every row must be in the source.
  return bmp.pixelsAt <= size && bmp.height <= (size - bmp.pixelsAt) / bmp.stride;
}

void RowToRgba(const BmpLayout& bmp, const Channel (&channels)[4], const uint8_t* row, uint8_t* pixel) {
  for (uint64_t x = 0; x < bmp.width; ++x, pixel += 4) {
    if (bmp.bits <= 8) {
      const uint64_t bit = x * bmp.bits;
      const unsigned index = (row[bit / 8] >> (8 - bmp.bits - bit % 8)) & ((1u << bmp.bits) - 1);
      std::memcpy(pixel, &bmp.palette[index * 3], 3);
      pixel[3] = 255;
    } else if (bmp.bits == 24) {
      pixel[0] = row[x * 3 + 2];
      pixel[1] = row[x * 3 + 1];
      pixel[2] = row[x * 3];
      pixel[3] = 255;
    } else {
      const uint32_t value = bmp.bits == 16 ? LeAt(row + x * 2, 2) : LeAt(row + x * 4, 4);
      for (int c = 0; c < 3; ++c) pixel[c] = channels[c].Of(value);
      pixel[3] = channels[3].mask == 0 ? 255 : channels[3].Of(value);
    }
  }
}

}  // namespace

bool IsBmp(const std::vector<uint8_t>& data) { return data.size() >= 2 && data[0] == 'B' && data[1] == 'M'; }

bool DecodeBmp(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  BytesSource source(data.data(), data.size());
  return DecodeBmpToFit(source, FitRoom{}, image);
}

bool DecodeBmpToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image) {
  BmpLayout bmp;
  if (!ReadLayout(source, room.mostPixels, bmp)) return false;
  std::optional<RowScaler> scaler =
      ScalerFor(static_cast<uint32_t>(bmp.width), static_cast<uint32_t>(bmp.height), room);
  if (!scaler) return false;
  const Channel channels[4] = {Channel(bmp.masks[0]), Channel(bmp.masks[1]), Channel(bmp.masks[2]),
                               Channel(bmp.masks[3])};
  std::vector<uint8_t> stored(bmp.stride);
  std::vector<uint8_t> row(bmp.width * 4);
  // Rows are read top first wherever they are stored, one at a time.
  for (uint64_t y = 0; y < bmp.height; ++y) {
    const uint64_t at = bmp.topDown ? y : bmp.height - 1 - y;
    if (!source.ReadAll(bmp.pixelsAt + at * bmp.stride, stored.data(), stored.size())) return false;
    RowToRgba(bmp, channels, stored.data(), row.data());
    scaler->AddRow(row.data());
  }
  image = scaler->Take();
  return true;
}

}  // namespace NSImageExpansion
