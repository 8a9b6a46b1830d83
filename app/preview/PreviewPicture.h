#pragma once
// Decoding and fitting of preview pictures. Pictures are decoded once, at the size they are shown
// at where the format allows (a JPEG at a reduced scale as it is read, a PNG in rows into the
// scaled picture), and never beyond kPictureDecodeMiB: a larger picture is told apart from bytes
// that do not decode, from its header, before anything is decoded. All the decodes under way
// share one budget (PictureDecodeBudget.h).

#include "PictureHeader.h"
#include "PreviewImageCodec.h"

#include <chrono>

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

// How long a decode waits for room in the budget: a tile on the thread pool, a window on the main
// thread.
inline constexpr std::chrono::milliseconds kTileDecodeWait{20000};
inline constexpr std::chrono::milliseconds kWindowDecodeWait{3000};
// Makes kPictureDecodeMiB the process's image reader limit (main thread, at start-up).
void InstallPictureDecodeLimit();

// What a bounded decode made of some bytes.
struct FittedPicture {
  QImage picture;         // null unless the bytes decoded
  bool tooLarge = false;  // a picture whose decode would pass the bound: it is not damaged
  // The decodes under way left no room in the budget within the wait: neither damaged nor too
  // large, it is asked for again when it is shown again.
  bool busy = false;
};
// The picture scaled to fit `room` with its proportions (never enlarged), decoded once; of a PDF,
// its first page. The bytes are read in place, not copied. `fileBytes`: the size of the file
// they start, which may be larger (a picture too large to show comes as its header); 0 when they
// are all of it.
FittedPicture DecodePictureToFit(const PreviewBytes& bytes, const QSize& room, std::chrono::milliseconds wait,
                                 uint64_t fileBytes = 0);
// The same read from a device open for reading, at its start.
FittedPicture DecodeDeviceToFit(QIODevice& device, const QSize& room, std::chrono::milliseconds wait,
                                uint64_t fileBytes = 0);
// Whether the bytes start as a picture some image reader takes (its header only) or as a PDF.
bool LooksLikePicture(const PreviewBytes& bytes);

// True when the bytes start as a PDF, whose first page DecodePictureToFit draws.
bool StartsAsPdf(const PreviewBytes& bytes);

// Scaled down with its proportions kept when it is wider or taller than the room; else unchanged.
QImage FitPicture(const QImage& picture, const QSize& room);
