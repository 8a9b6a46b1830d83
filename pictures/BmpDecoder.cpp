#include "BmpHead.h"
#include "FittedDecoders.h"
#include "ImageDecoders.h"

#include <bit>
#include <cstring>

namespace NSImageExpansion {
namespace {

// One channel given by a bit mask, widened to the full 8 bits: a narrower channel's bits repeated
// down the byte, so that its largest value is 255 (5 bits of 31, 6 bits of 63) as other readers
// draw it; a wider one keeps its top 8 bits; 0 without a mask.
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
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    uint32_t widened = value;
    int filled = bits;
    for (; filled < 8; filled += bits) widened = widened << bits | value;
    return static_cast<uint8_t>(widened >> (filled - 8));
  }
};

// The headers, then the palette and the rows the whole source holds.
struct BmpLayout : BmpHead {
  std::vector<uint8_t> palette;  // RGB triples
  uint64_t stride = 0;           // rows are padded to 4 bytes
};

// False for a layout this decoder does not read, one past the source's end or a picture past
// mostPixels.
bool ReadLayout(PictureSource& source, uint64_t mostPixels, BmpLayout& bmp) {
  if (ReadBmpHead(source, bmp) != BmpHeadRead::inRows) return false;
  if (bmp.width > mostPixels || bmp.height > mostPixels / bmp.width) return false;
  const uint64_t size = source.Size();
  // The whole information header lies in the source, whatever of it was read.
  if (bmp.paletteAt > size) return false;
  if (bmp.bits <= 8) {
    const uint32_t most = 1u << bmp.bits;
    const uint32_t count = bmp.colours == 0 || bmp.colours > most ? most : bmp.colours;
    const size_t entry = bmp.infoBytes == kBmpCoreHeader ? 3 : 4;
    if (count > (size - bmp.paletteAt) / entry) return false;
    std::vector<uint8_t> entries(count * entry);
    if (!source.ReadAll(bmp.paletteAt, entries.data(), entries.size())) return false;
    bmp.palette.resize(static_cast<size_t>(most) * 3, 0);
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* bgr = &entries[k * entry];
      bmp.palette[k * 3] = bgr[2];
      bmp.palette[k * 3 + 1] = bgr[1];
      bmp.palette[k * 3 + 2] = bgr[0];
    }
  }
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
      const uint32_t value = bmp.bits == 16 ? BmpLe(row + x * 2, 2) : BmpLe(row + x * 4, 4);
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
