#pragma once
// A judged picture decoded once, fitted to the room it is shown in: a PDF's first page; a BMP, a
// TIFF, a 16-bit PNG or a PNG of a palette in rows straight into the picture shown (Qt's readers
// hold them whole, and its scaled read drops a palette's transparency); any other by Qt's reader
// of the format the judgement named, scaled as it reads. A BMP the rows refuse is not drawn, nor
// one of run-length pixels that end early; a TIFF they refuse (not stored top row first) is
// Qt's.

#include "Judgement.h"

#include <QImage>
#include <QSize>

struct FittedPicture {
  QImage picture;         // null unless the bytes decoded
  bool tooLarge = false;  // refused for Qt's allocation limit: not damaged
  // Refused so when read whole (not scaled as it is read): the whole picture's bytes, which a
  // larger limit would let it hold. 0 otherwise.
  uint64_t neededBytes = 0;
  // The picture's own sides, as its reader says them.
  QSize size;
  // The end of the furthest bytes Qt's reader asked for (not what the reads in blocks read ahead).
  uint64_t furthest = 0;
};

// Makes the reader's memory Qt's allocation limit, so that a picture past it is refused as too
// large before the ceiling is hit.
void InstallAllocationLimit(uint64_t memoryBytes);

// `source` reads the picture in blocks; `room` bounds nothing when empty.
FittedPicture DecodeToFit(PictureSource& source, const Judgement& judged, const QSize& room);

// Scaled down with its proportions kept when it is wider or taller than the room; else unchanged.
QImage FitPicture(const QImage& picture, const QSize& room);
