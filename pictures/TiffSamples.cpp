/*
 * Decodes a TIFF's strips or tiles into RGBA rows of 8 bits a channel for a scaler, and turns a
 * stored picture upright. The tags are gathered into a Layout, and Readable must accept it before
 * the rest runs, since the sample sizes and offsets rest on it. Blocks then decodes a run of rows
 * into one buffer per plane, and RowOf turns each row of those buffers into RGBA. Upright is a
 * separate step on a picture already in memory.
 */
#include "TiffSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace NSImageExpansion {
namespace {

// The starting values stay wherever a tag lookup leaves its output untouched.
struct Layout {
  uint16_t bits = 8, format = SAMPLEFORMAT_UINT, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
  bool alpha = false, associated = false;
};

Layout LayoutOf(TIFF* tiff) {
  Layout layout;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  // Photometric has no default in libtiff; 0xFFFF matches none of the kinds Readable accepts, so a
  // file without the tag is refused.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric)) layout.photometric = 0xFFFF;
  uint16_t extras = 0;
  uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
  const uint16_t colours = layout.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  // The first sample after the colours serves as alpha, whatever its declared kind: the fourth of
  // RGB, the second of grey.
  layout.alpha = layout.samples > colours;
  // Only the first extra's kind matters, as that is the sample RowOf reads as alpha.
  layout.associated = extras > 0 && kinds != nullptr && kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  return layout;
}

// Sample and RowOf count on these limits: whole-byte samples, and one or three colours. Up to four
// extras may follow, so grey has 1 to 5 samples and RGB 3 to 7; palettes and other colour models
// are refused.
bool Readable(const Layout& layout) {
  const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
  const uint16_t colours = grey ? 1 : 3;
  const bool bits = layout.format == SAMPLEFORMAT_IEEEFP
                        ? layout.bits == 16 || layout.bits == 32 || layout.bits == 64
                        : layout.format == SAMPLEFORMAT_UINT && (layout.bits == 8 || layout.bits == 16);
  return (grey || layout.photometric == PHOTOMETRIC_RGB) && bits && layout.samples >= colours &&
         layout.samples <= colours + 4;
}

// Splits the half into sign, 5 exponent bits and 10 mantissa bits. 0x3C00 has exponent 15 and
// mantissa 0, giving 1024 x 2^-10 = 1.
float HalfToFloat(uint16_t half) {
  const int exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
  const float sign = half & 0x8000 ? -1.0f : 1.0f;
  // Zero and subnormals lack the implied leading 1024: mantissa 1 is 2^-24.
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  // Not a number becomes 0 here; infinity keeps its sign and is brought into range later.
  if (exponent == 31) return mantissa != 0 ? 0.0f : sign * INFINITY;
  return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

// A sample as 0 to 1: floats as they are (0 to 1 is the picture's range), integers over their
// largest.
float Sample(const uint8_t* at, const Layout& layout) {
  // libtiff gives decoded samples in the machine's own byte order, so copying the bytes is enough.
  // Readable leaves 64 bits as the only float size past the two tests.
  if (layout.format == SAMPLEFORMAT_IEEEFP) {
    if (layout.bits == 16) {
      uint16_t half;
      std::memcpy(&half, at, 2);
      return HalfToFloat(half);
    }
    if (layout.bits == 32) {
      float value;
      std::memcpy(&value, at, 4);
      return value;
    }
    double value;
    std::memcpy(&value, at, 8);
    return static_cast<float>(value);
  }
  if (layout.bits == 8) return *at / 255.0f;
  uint16_t value;
  std::memcpy(&value, at, 2);
  return value / 65535.0f;
}

uint8_t Byte(float value) {
  // Not a number is black.
  if (!(value > 0.0f)) return 0;
  // Both range tests come before the cast, which is undefined for a float that does not fit.
  // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  return value >= 1.0f ? 255 : static_cast<uint8_t>(value * 255.0f + 0.5f);
}

// One row of RGBA from the samples of each plane (one plane holds them all when they lie
// together).
void RowOf(const std::vector<const uint8_t*>& planes, uint32_t width, const Layout& layout, uint8_t* rgba) {
  const size_t sampleBytes = layout.bits / 8;
  // Planes kept apart with a single sample also land here; both address formulas then agree.
  const bool together = planes.size() == 1;
  const bool grey = layout.photometric != PHOTOMETRIC_RGB;
  const uint16_t colours = grey ? 1 : 3;
  for (uint32_t x = 0; x < width; ++x, rgba += 4) {
    const auto sample = [&](uint16_t s) {
      // With four 16-bit samples together, sample 1 of pixel 2 lies at (2 x 4 + 1) x 2 = byte 18;
      // in a plane of its own it lies at byte 4.
      const uint8_t* at =
          together ? planes[0] + (size_t{x} * layout.samples + s) * sampleBytes : planes[s] + size_t{x} * sampleBytes;
      return Sample(at, layout);
    };
    float alpha = layout.alpha ? sample(colours) : 1.0f;
    // clamp would let not a number through, so it is made transparent first.
    alpha = std::clamp(std::isnan(alpha) ? 0.0f : alpha, 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) {
      float value = sample(grey ? 0 : static_cast<uint16_t>(c));
      if (layout.photometric == PHOTOMETRIC_MINISWHITE) value = 1.0f - value;
      // Associated colours were stored multiplied by alpha: 0.25 at alpha 0.5 goes back to 0.5.
      // Alpha 0 is left out to avoid dividing by it.
      if (layout.associated && alpha > 0.0f) value /= alpha;
      rgba[c] = Byte(value);
    }
    rgba[3] = Byte(alpha);
  }
}

// Blocks of rows (strips, or rows of tiles) decoded once each, per plane.
class Blocks {
 public:
  Blocks(TIFF* tiff, uint32_t width, const Layout& layout) : tiff_(tiff), width_(width), layout_(layout) {
    tiled_ = TIFFIsTiled(tiff) != 0;
    if (tiled_) {
      TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth_);
      TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows_);
    } else {
      TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_);
    }
    planes_ = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    // Bytes of one pixel within one plane: 16-bit RGB takes 6 when together, 2 when apart.
    pixelBytes_ = size_t{layout.bits / 8u} * (planes_ == 1 ? layout.samples : 1);
  }
  uint32_t Rows() const { return rows_; }
  // The rows of the block from `y`, of `count` rows, one buffer per plane of width x rows.
  bool Read(uint32_t y, uint32_t count, std::vector<std::vector<uint8_t>>& planes) {
    planes.resize(planes_);
    const size_t rowBytes = size_t{width_} * pixelBytes_;
    for (uint16_t p = 0; p < planes_; ++p) {
      planes[p].resize(rowBytes * count);
      if (!(tiled_ ? ReadTiles(y, count, p, planes[p]) : ReadStrip(y, p, planes[p]))) return false;
    }
    return true;
  }

 private:
  bool ReadStrip(uint32_t y, uint16_t plane, std::vector<uint8_t>& into) {
    const uint32_t strip = TIFFComputeStrip(tiff_, y, plane);
    // Anything but the exact byte count fails, so a strip that ends early is not shown with blank
    // rows.
    return TIFFReadEncodedStrip(tiff_, strip, into.data(), static_cast<tmsize_t>(into.size())) ==
           static_cast<tmsize_t>(into.size());
  }
  bool ReadTiles(uint32_t y, uint32_t count, uint16_t plane, std::vector<uint8_t>& into) {
    // A zero width would keep the loop below from ever advancing.
    if (tileWidth_ == 0 || rows_ == 0) return false;
    const size_t tileRowBytes = size_t{tileWidth_} * pixelBytes_;
    // libtiff decodes a whole tile, padding included, so it goes through this buffer, reused from
    // tile to tile.
    tile_.resize(tileRowBytes * rows_);
    const size_t rowBytes = size_t{width_} * pixelBytes_;
    for (uint32_t x = 0; x < width_; x += tileWidth_) {
      const uint32_t tile = TIFFComputeTile(tiff_, x, y, 0, plane);
      if (TIFFReadEncodedTile(tiff_, tile, tile_.data(), static_cast<tmsize_t>(tile_.size())) < 0) return false;
      // The last tile is cut at the picture's edge: a width of 600 with tiles of 256 copies 256,
      // 256 and 88 columns.
      const size_t bytes = std::min<size_t>(tileWidth_, width_ - x) * pixelBytes_;
      for (uint32_t r = 0; r < count; ++r)
        std::memcpy(&into[r * rowBytes + size_t{x} * pixelBytes_], &tile_[r * tileRowBytes], bytes);
    }
    return true;
  }

  TIFF* tiff_;
  uint32_t width_;
  Layout layout_;
  bool tiled_ = false;
  uint32_t tileWidth_ = 0;
  uint32_t rows_ = 0;
  uint16_t planes_ = 1;
  size_t pixelBytes_ = 1;
  std::vector<uint8_t> tile_;
};

}  // namespace

bool TiffReadAsSamples(TIFF* tiff) {
  const Layout layout = LayoutOf(tiff);
  // Integers lying together are turned down here, though ReadTiffSamples would accept them.
  return Readable(layout) && (layout.format == SAMPLEFORMAT_IEEEFP || layout.planar == PLANARCONFIG_SEPARATE);
}

// Rows go to the scaler as they are decoded, so after false it may already hold the upper part of
// the picture.
bool ReadTiffSamples(TIFF* tiff, uint32_t width, uint32_t height, RowScaler& scaler) {
  const Layout layout = LayoutOf(tiff);
  if (!Readable(layout)) return false;
  Blocks blocks(tiff, width, layout);
  // Without a RowsPerStrip tag libtiff reports 2^32 - 1, which is cut to the height: one strip for
  // the whole picture. The height must be at least 1, as clamp needs ordered bounds.
  const uint32_t unit = std::clamp<uint32_t>(blocks.Rows(), 1, height);
  std::vector<std::vector<uint8_t>> planes;
  std::vector<uint8_t> row(size_t{width} * 4);
  std::vector<const uint8_t*> at;
  // A height of 100 in blocks of 32 starts at rows 0, 32, 64 and 96, and the last adds only 4
  // rows.
  for (uint32_t y = 0; y < height; y += unit) {
    // A last strip holds only the rows left; a last row of tiles is read whole.
    const uint32_t rows = std::min(unit, height - y);
    if (!blocks.Read(y, TIFFIsTiled(tiff) ? unit : rows, planes)) return false;
    const size_t planeRowBytes = planes[0].size() / (TIFFIsTiled(tiff) ? unit : rows);
    for (uint32_t r = 0; r < rows; ++r) {
      at.clear();
      for (const std::vector<uint8_t>& plane : planes) at.push_back(plane.data() + r * planeRowBytes);
      RowOf(at, width, layout, row.data());
      scaler.AddRow(row.data());
    }
  }
  return true;
}

NSBitmapImage Upright(const NSBitmapImage& stored, uint16_t orientation) {
  // Orientation 1 and values outside 2 to 8 give an unchanged copy.
  if (orientation < ORIENTATION_TOPRIGHT || orientation > ORIENTATION_LEFTBOT) return stored;
  const bool swapped = orientation >= ORIENTATION_LEFTTOP;
  NSBitmapImage upright;
  upright.width = swapped ? stored.height : stored.width;
  upright.height = swapped ? stored.width : stored.height;
  upright.rgba.resize(stored.rgba.size());
  const uint32_t w = upright.width, h = upright.height;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The stored row and column the upright pixel comes from.
      uint32_t row = 0, column = 0;
      // For RIGHTTOP, a stored 3 x 2 picture becomes 2 x 3, and its upright top left pixel comes
      // from row 1, column 0: a quarter turn clockwise.
      switch (orientation) {
        case ORIENTATION_TOPRIGHT:
          row = y, column = w - 1 - x;
          break;
        case ORIENTATION_BOTRIGHT:
          row = h - 1 - y, column = w - 1 - x;
          break;
        case ORIENTATION_BOTLEFT:
          row = h - 1 - y, column = x;
          break;
        case ORIENTATION_LEFTTOP:
          row = x, column = y;
          break;
        case ORIENTATION_RIGHTTOP:
          row = w - 1 - x, column = y;
          break;
        case ORIENTATION_RIGHTBOT:
          row = w - 1 - x, column = h - 1 - y;
          break;
        default:
          row = x, column = h - 1 - y;
          break;  // ORIENTATION_LEFTBOT
      }
      // Where the sides are swapped, w is the stored height and h the stored width, so row and
      // column stay within the stored picture.
      std::memcpy(&upright.rgba[(size_t{y} * w + x) * 4], &stored.rgba[(size_t{row} * stored.width + column) * 4], 4);
    }
  }
  return upright;
}

}  // namespace NSImageExpansion
