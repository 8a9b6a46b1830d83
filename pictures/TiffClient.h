#pragma once
// libtiff reading a picture through reads at offsets of a PictureSource (never mapped, never
// written): the one way both the TIFF decoder and the header judgement open a TIFF.

#include "PictureSource.h"

#include <tiffio.h>

struct TiffClientSource {
  PictureSource& bytes;
  toff_t at = 0;
  // A read ended before what it asked for: the bytes end there, or cannot be read.
  bool ended = false;
};

// The TIFF open on the source with libtiff's `mode`, its complaints silent and none of its own
// buffers past `largestAlloc`; null when libtiff refuses it.
TIFF* OpenTiffClient(TiffClientSource& source, const char* mode, tmsize_t largestAlloc);

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
