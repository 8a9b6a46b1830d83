#include "TiffClient.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

tmsize_t ReadTiffBytes(thandle_t handle, void* out, tmsize_t wanted) {
  auto* source = static_cast<TiffClientSource*>(handle);
  if (wanted <= 0) return 0;
  const size_t count = source->bytes.ReadAt(source->at, static_cast<uint8_t*>(out), static_cast<size_t>(wanted));
  source->at += count;
  source->ended = source->ended || count < static_cast<size_t>(wanted);
  return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffClientSource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->bytes.Size();
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  // Past the end is allowed, as for a file: reads there bring nothing.
  source->at = base + offset;
  return source->at;
}

int CloseTiff(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffClientSource*>(handle)->bytes.Size(); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// The library's complaints about a damaged file are answered by the caller's failure.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TIFF* OpenTiffClient(TiffClientSource& source, const char* mode, tmsize_t largestAlloc) {
  // libtiff copies the options into the TIFF it opens.
  const std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), largestAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  return TIFFClientOpenExt("image", mode, &source, ReadTiffBytes, RefuseWrite, SeekTiff, CloseTiff, TiffSize, NoMap,
                           NoUnmap, options.get());
}
