#include "FittedDecoders.h"
#include "ImageDecoders.h"
#include "TiffClient.h"
#include "TiffSamples.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

namespace NSImageExpansion {
namespace {

// libtiff's own buffers (strips, tiles, tables) stay below this, whatever the file claims.
constexpr tmsize_t kLargestLibraryBuffer = 64 * 1024 * 1024;

// The first picture of the file opened, its size checked against mostPixels; null when it is
// not one the library reads.
struct OpenTiff {
  TiffClientSource source;
  std::unique_ptr<TIFF, TiffCloser> tiff;
  uint32_t width = 0;
  uint32_t height = 0;

  OpenTiff(PictureSource& bytes, uint64_t mostPixels) : source(bytes, UsedTiffDirectory(bytes)) {
    // "m": never map the bytes, every read is one at an offset of the source.
    tiff.reset(OpenTiffClient(source, "rm", kLargestLibraryBuffer));
    if (!tiff) return;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 || width > mostPixels ||
        height > mostPixels / width || !TiffDecodedInRows(tiff.get()))
      tiff.reset();
  }
};

// The library's pixels carry their colours multiplied by their opacity; the picture's do not.
void UnpackRgba(const uint32_t* packed, size_t count, uint8_t* rgba) {
  for (size_t k = 0; k < count; ++k, rgba += 4) {
    const uint32_t alpha = TIFFGetA(packed[k]);
    const uint32_t colours[3] = {TIFFGetR(packed[k]), TIFFGetG(packed[k]), TIFFGetB(packed[k])};
    for (int c = 0; c < 3; ++c) {
      const uint32_t straight = alpha == 0 || alpha == 255 ? colours[c] : (colours[c] * 255 + alpha / 2) / alpha;
      rgba[c] = static_cast<uint8_t>(std::min<uint32_t>(straight, 255));
    }
    rgba[3] = static_cast<uint8_t>(alpha);
  }
}

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// A band's packed pixels stay below this (but hold one row at the least), and a band of small
// strips gathers them up to the second.
constexpr size_t kBandBytes = 16 * 1024 * 1024;
constexpr size_t kGatheredBandBytes = 256 * 1024;

}  // namespace

bool IsTiff(const std::vector<uint8_t>& data) {
  return data.size() >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                              (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)));
}

bool DecodeTiff(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  BytesSource bytes(data.data(), data.size());
  OpenTiff open(bytes, kMaxPixels);
  char refusal[1024] = {};
  if (!open.tiff || !TIFFRGBAImageOK(open.tiff.get(), refusal)) return false;
  const uint32_t width = open.width;
  const uint32_t height = open.height;
  NSBitmapImage out;
  out.width = width;
  out.height = height;
  // The library's packed pixels go into the picture's own bytes and are unpacked in place.
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
  auto* raster = reinterpret_cast<uint32_t*>(out.rgba.data());
  if (!TIFFReadRGBAImageOriented(open.tiff.get(), width, height, raster, ORIENTATION_TOPLEFT, 0)) return false;
  UnpackRgba(raster, size_t{width} * height, out.rgba.data());
  image = std::move(out);
  return true;
}

namespace {

// The rows as libtiff's RGBA reader makes them, in the order they are stored, in bands of whole
// strips or tiles where they fit, so each is decoded once, never more rows than the picture has.
bool ReadRgbaBands(TIFF* tiff, uint32_t width, uint32_t height, uint16_t orientation, RowScaler& scaler) {
  uint32_t unit = 1;
  if (!TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit)) TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
  const size_t rowBytes = size_t{width} * 4;
  const auto rowsIn = [rowBytes](size_t bytes) { return static_cast<uint32_t>(std::max<size_t>(bytes / rowBytes, 1)); };
  unit = std::clamp<uint32_t>(unit, 1, height);
  const uint32_t most = rowsIn(kBandBytes);
  const uint32_t band =
      std::min(height, unit <= most ? std::max(unit, rowsIn(kGatheredBandBytes) / unit * unit) : most);
  char refusal[1024] = {};
  TIFFRGBAImage reading{};
  if (!TIFFRGBAImageBegin(&reading, tiff, 0, refusal)) return false;
  const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> ending(&reading);
  // Asked for as stored: the reader neither mirrors nor flips, the picture is turned once small.
  reading.req_orientation = orientation;
  std::vector<uint32_t> packed(size_t{width} * band);
  std::vector<uint8_t> row(rowBytes);
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t rows = std::min(band, height - y);
    reading.row_offset = static_cast<int>(y);
    reading.col_offset = 0;
    if (!TIFFRGBAImageGet(&reading, packed.data(), width, rows)) return false;
    for (uint32_t r = 0; r < rows; ++r) {
      UnpackRgba(&packed[size_t{r} * width], width, row.data());
      scaler.AddRow(row.data());
    }
  }
  return true;
}

}  // namespace

bool DecodeTiffToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image) {
  OpenTiff open(source, room.mostPixels);
  if (!open.tiff) return false;
  TIFF* tiff = open.tiff.get();
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) orientation = ORIENTATION_TOPLEFT;
  // Scaled as it is stored, into the room as the stored picture would fill it: once turned upright
  // it fills the room itself.
  FitRoom stored = room;
  if (orientation >= ORIENTATION_LEFTTOP) std::swap(stored.width, stored.height);
  std::optional<RowScaler> scaler = ScalerFor(open.width, open.height, stored);
  if (!scaler) return false;
  const bool read = TiffReadAsSamples(tiff) ? ReadTiffSamples(tiff, open.width, open.height, *scaler)
                                            : ReadRgbaBands(tiff, open.width, open.height, orientation, *scaler);
  if (!read) return false;
  image = Upright(scaler->Take(), orientation);
  return true;
}

}  // namespace NSImageExpansion

bool TiffDecodedInRows(TIFF* tiff) {
  char refusal[1024] = {};
  return NSImageExpansion::TiffReadAsSamples(tiff) || TIFFRGBAImageOK(tiff, refusal) != 0;
}
