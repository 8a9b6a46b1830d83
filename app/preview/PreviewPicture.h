#pragma once
// Decoding and fitting of preview pictures. Pictures are decoded once, at the size they are shown
// at where the format allows (a JPEG at a reduced scale as it is read, a PNG in rows into the
// scaled picture), and never beyond kPictureDecodeMiB of pixels: a larger picture is told apart
// from bytes that do not decode.

#include "PreviewImageCodec.h"

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

// The most a picture's decode may take, and the image readers' allocation limit once installed:
// room for a 100 megapixel picture at four bytes a pixel.
inline constexpr int kPictureDecodeMiB = 400;
// Makes kPictureDecodeMiB the process's image reader limit (main thread, at start-up).
void InstallPictureDecodeLimit();

// What a bounded decode made of some bytes.
struct FittedPicture {
  QImage picture;         // null unless the bytes decoded
  bool tooLarge = false;  // a picture whose decode would pass the bound: it is not damaged
};
// The picture scaled to fit `room` with its proportions (never enlarged), decoded once; of a PDF,
// its first page. The bytes are read in place, not copied.
FittedPicture DecodePictureToFit(const PreviewBytes& bytes, const QSize& room);
// The same read from a device open for reading, at its start.
FittedPicture DecodeDeviceToFit(QIODevice& device, const QSize& room);
// Whether the bytes start as a picture some image reader takes (its header only) or as a PDF.
bool LooksLikePicture(const PreviewBytes& bytes);

// True when the bytes start as a PDF, whose first page DecodePictureToFit draws.
bool StartsAsPdf(const PreviewBytes& bytes);

// Scaled down with its proportions kept when it is wider or taller than the room; else unchanged.
QImage FitPicture(const QImage& picture, const QSize& room);
