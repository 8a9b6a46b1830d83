/*
 * Decodes the first picture of a TIFF held in memory to RGBA bytes, top row first, through
 * libtiff. IsTiff looks only at the four signature bytes, while DecodeTiff opens the data with
 * callbacks that share one TiffSource, whose position moves with reads and seeks. Size and layout
 * are checked before the pixel buffer is allocated, and the caller's image is assigned only after
 * the whole decode has succeeded.
 */
#include "ImageDecoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

namespace NSImageExpansion {
namespace {

// libtiff's own buffers (strips, tiles, tables) stay below this, whatever the file claims.
constexpr tmsize_t kLargestLibraryBuffer = 64 * 1024 * 1024;

// The bytes are borrowed from the caller's vector, which must outlive the open TIFF; CloseTiff
// therefore has nothing to release.
struct TiffSource {
  const uint8_t* bytes;
  toff_t size;
  toff_t at = 0;
};

tmsize_t ReadTiffBytes(thandle_t handle, void* out, tmsize_t wanted) {
  auto* source = static_cast<TiffSource*>(handle);
  // A seek may leave the position past the end, where the subtraction below would wrap to a huge
  // count.
  if (wanted <= 0 || source->at >= source->size) return 0;
  // With 10 bytes, the position at 8 and 4 wanted, 2 bytes are copied and 2 is returned.
  const toff_t count = std::min<toff_t>(static_cast<toff_t>(wanted), source->size - source->at);
  std::memcpy(out, source->bytes + source->at, count);
  source->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->size;
  // Offsets are unsigned, so a sum that would wrap is refused here and the position stays where it
  // was.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  // Past the end is allowed, as for a file: reads there bring nothing.
  source->at = base + offset;
  return source->at;
}

int CloseTiff(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// The library's complaints about a damaged file are answered by the caller's failure.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

bool IsTiff(const std::vector<uint8_t>& data) {
  // The byte order mark comes first, II for little-endian or MM for big-endian, then 42 for
  // classic TIFF or 43 for BigTIFF in that order.
  return data.size() >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                              (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)));
}

bool DecodeTiff(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestLibraryBuffer);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  TiffSource source{data.data(), data.size()};
  // "m": never map the bytes, every read goes through ReadTiffBytes.
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("image", "rm", &source, ReadTiffBytes, RefuseWrite,
                                                                 SeekTiff, CloseTiff, TiffSize, NoMap, NoUnmap,
                                                                 options.get()));
  if (!tiff) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      !PixelsAllowed(width, height))
    return false;
  char refusal[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), refusal)) return false;
  NSBitmapImage out;
  out.width = width;
  out.height = height;
  // The library's packed pixels go into the picture's own bytes and are unpacked in place.
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
  auto* raster = reinterpret_cast<uint32_t*>(out.rgba.data());
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster, ORIENTATION_TOPLEFT, 0)) return false;
  for (size_t k = 0; k < out.rgba.size(); k += 4) {
    uint32_t packed = 0;
    // The pixel is copied out first because the writes below replace its own four bytes. The
    // getters shift channels out of the value, so the bytes end as R, G, B, A on either byte
    // order.
    std::memcpy(&packed, &out.rgba[k], sizeof packed);
    out.rgba[k] = static_cast<uint8_t>(TIFFGetR(packed));
    out.rgba[k + 1] = static_cast<uint8_t>(TIFFGetG(packed));
    out.rgba[k + 2] = static_cast<uint8_t>(TIFFGetB(packed));
    out.rgba[k + 3] = static_cast<uint8_t>(TIFFGetA(packed));
  }
  image = std::move(out);
  return true;
}

}  // namespace NSImageExpansion
