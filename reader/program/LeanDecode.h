#pragma once
// The lean reader's decode of a picture our header readers judged drawn: a JPEG, PNG, BMP, TIFF or
// PNM in rows straight into the picture shown (a JPEG turned upright by its EXIF orientation), a
// GIF or WebP decoded whole from its own bytes and scaled. What these do not draw is handed to the
// Qt reader, whose readers drew it before: a BMP of run-length pixels that are all there, a TIFF
// not stored top row first, and any picture these refuse. A BMP the rows refuse, or whose
// runs end early, is not drawn by either.

#include "Judgement.h"
#include "NSImageExpansion.h"

#include <cstdint>

struct LeanFitted {
  enum class Outcome { drawn, notDrawn, forQtReader };
  Outcome outcome = Outcome::notDrawn;
  // drawn: the picture, fitted within the room, never enlarged.
  NSBitmapImage picture;
};

// `source` reads the picture's own data in blocks; a room's side of 0 bounds nothing.
LeanFitted DecodeOursToFit(PictureSource& source, const Judgement& judged, uint32_t roomWidth, uint32_t roomHeight);

// The least DecodeOursToFit holds of the picture in the room, read from its bytes before it
// decodes, and of the Qt reader's decode should ours refuse it; 0 where it is not sure. A GIF is
// drawn whole on its logical screen, four bytes a pixel, by either; a JPEG of several scans keeps
// its whole coefficients at any scale but an eighth (where a progressive one's tile is read from
// its DC coefficients alone). Others claim nothing: a PNG's, a TIFF's, a PNM's and a BMP's rows
// hold little of the picture, and a WebP's sides are not read here.
uint64_t LeastOwnDecodeBytes(PictureSource& source, const Judgement& judged, uint32_t roomWidth, uint32_t roomHeight);
