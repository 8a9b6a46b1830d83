#pragma once
// libtiff reading a picture through reads at offsets of a PictureSource (never mapped, never
// written): the one way both the TIFF decoder and the header judgement open a TIFF.

#include "PictureSource.h"

#include <tiffio.h>

#include <cstdint>
#include <utility>
#include <vector>

// Bytes shown in place of the file's own at `at` (none when empty).
struct TiffOverlay {
  uint64_t at = 0;
  std::vector<uint8_t> bytes;
  // The end of the file's own directory these bytes stand for: further than theirs by the
  // entries left out.
  uint64_t directoryEnd = 0;
};

struct TiffClientSource {
  explicit TiffClientSource(PictureSource& from, TiffOverlay shown = {}) : bytes(from), overlay(std::move(shown)) {}
  PictureSource& bytes;
  toff_t at = 0;
  // A read ended before what it asked for: the bytes end there, or cannot be read.
  bool ended = false;
  // The first directory as the decoder needs it, read in place of the file's.
  TiffOverlay overlay;
  // The end of the furthest bytes read from `bytes`.
  uint64_t furthest = 0;
};

// The library's own tables (a directory's entries, strip offsets) stay below this when a TIFF is
// judged.
inline constexpr tmsize_t kLargestTiffTable = 16 * 1024 * 1024;

// The first directory of the TIFF in `source` without the tags its decoder never uses (a layered
// TIFF's layers, a maker's private blobs, text), which the library would read and hold as it
// opens the directory: their data is never read. Empty when every tag is used, or for bytes that
// are not a TIFF.
TiffOverlay UsedTiffDirectory(PictureSource& source);

// The TIFF open on the source with libtiff's `mode`, its complaints silent and none of its own
// buffers past `largestAlloc`; null when libtiff refuses it.
TIFF* OpenTiffClient(TiffClientSource& source, const char* mode, tmsize_t largestAlloc);

// Whether the decoder reads the picture open in `tiff` in rows (libtiff's RGBA reader takes it, or
// its samples are grey or RGB floats or planes kept apart), whatever its orientation.
bool TiffDecodedInRows(TIFF* tiff);

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
