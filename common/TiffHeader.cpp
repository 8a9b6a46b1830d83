// A TIFF's header read by libtiff itself, the reader that decodes it, through reads at offsets:
// its first directory wherever it lies, every entry as the library takes it.
#include "PictureHeaderSource.h"

#include <tiffio.h>

#include <cstdarg>
#include <memory>

namespace {

// The library's own tables (a directory's entries, strip offsets) stay below this.
constexpr tmsize_t kLargestTable = 16 * 1024 * 1024;

struct Reading {
  const PictureHeaderSource& source;
  toff_t at = 0;
  // A read ended before what it asked for: the bytes end, or the reach does.
  bool ended = false;
};

tmsize_t ReadAt(thandle_t handle, void* out, tmsize_t wanted) {
  auto* reading = static_cast<Reading*>(handle);
  if (wanted <= 0) return 0;
  const uint64_t got = reading->source.Some(reading->at, static_cast<uint8_t*>(out), static_cast<uint64_t>(wanted));
  reading->at += got;
  reading->ended = reading->ended || got < static_cast<uint64_t>(wanted);
  return static_cast<tmsize_t>(got);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* reading = static_cast<Reading*>(handle);
  const toff_t base = whence == SEEK_CUR ? reading->at : whence == SEEK_END ? reading->source.size : 0;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  reading->at = base + offset;
  return reading->at;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<Reading*>(handle)->source.size; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

PictureHeader ReadTiffHeader(const PictureHeaderSource& source) {
  PictureHeader header;
  header.format = PictureFormat::tiff;
  header.state = PictureHeaderState::damaged;
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return header;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestTable);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  Reading reading{source};
  // "m": no mapping, every read at an offset; "O": strip tables read only when asked for.
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rmO", &reading, ReadAt, RefuseWrite, Seek,
                                                                 Close, Size, NoMap, NoUnmap, options.get()));
  uint32_t width = 0, height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    // Bytes that end before the directory are a cut file, or the start of one.
    header.state = reading.ended ? PictureHeaderState::cut : PictureHeaderState::damaged;
    header.headerBytes = source.furthest;
    return header;
  }
  header.state = PictureHeaderState::found;
  header.width = width;
  header.height = height;
  uint16_t bits = 8, format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  header.bitDepth = static_cast<uint8_t>(std::min<uint16_t>(bits, 255));
  // Stored top row first in a layout libtiff reads as RGBA, it is read in rows; other TIFFs are
  // decoded whole by the image reader, floats at 16 bytes a pixel, more than 8 bits at 8.
  char refusal[1024] = {};
  header.rows = orientation == ORIENTATION_TOPLEFT && TIFFRGBAImageOK(tiff.get(), refusal) != 0;
  header.pixelBytes = format == SAMPLEFORMAT_IEEEFP ? 16 : bits > 8 ? 8 : 4;
  header.headerBytes = source.furthest;
  return header;
}
