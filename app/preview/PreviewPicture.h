#pragma once
// Preview pictures and thumbnails of found pictures. The application decodes no found picture
// itself: each is read in a reader process of its own (PictureReader.h), at the size it is shown
// at, and the reader's one answer is taken as it is. A reader has a hard ceiling on its memory and
// a time limit; those of the readers under way at once share one budget (PictureDecodeBudget.h),
// so the whole is bounded by the ceilings, whatever a file says.

#include "PictureDecodeBudget.h"
#include "PreviewImageCodec.h"

#include <chrono>
#include <cstdint>

#include <QIODevice>
#include <QImage>
#include <QSize>

// Whose reader a decode runs: a tile's (two at once on the tiles' pool) or a window's. Their
// ceilings (PictureReaderLimits.h), two tiles' and a window's, make up the budget.
enum class PictureShownIn { tile, window };

// How long a decode waits for room in the budget: a tile on the tiles' pool no longer than the
// readers it waits for may run, a window on the main thread a short while.
inline constexpr std::chrono::milliseconds kTileDecodeWait{10000};
inline constexpr std::chrono::milliseconds kWindowDecodeWait{3000};

// What a bounded decode made of some bytes.
struct FittedPicture {
  QImage picture;         // null unless the bytes decoded
  bool tooLarge = false;  // its reader ran out of memory or time, or judged it so: not damaged
  // No room in the budget within the wait (or no reader could be started): neither damaged nor
  // too large, it is asked for again when it is shown again.
  bool busy = false;
  // Busy for want of room in the budget alone: asked for again once a share is given back
  // (PictureDecodeReservation::WhenRoomFrees).
  bool noRoom = false;
};
// The picture scaled to fit `room` with its proportions (never enlarged); of a PDF, its first
// page. The reader reads the bytes where they lie, no copy of them is made. `fileBytes`: the size
// of the file they start, which may be larger (a picture too large to show comes as its header);
// 0 when they are all of it. `cancelFd` (PictureReaderCancel): readable once the picture is no
// longer wanted, when its reader is ended at once and nothing is shown (busy); -1 for never.
FittedPicture DecodePictureToFit(const PreviewBytes& bytes, const QSize& room, std::chrono::milliseconds wait,
                                 uint64_t fileBytes = 0, PictureShownIn shownIn = PictureShownIn::window,
                                 int cancelFd = -1);
// The same read from a device open for reading (at offsets: it must not be sequential).
FittedPicture DecodeDeviceToFit(QIODevice& device, const QSize& room, std::chrono::milliseconds wait,
                                uint64_t fileBytes = 0, PictureShownIn shownIn = PictureShownIn::window,
                                int cancelFd = -1);

// Whether the bytes start as a picture of a format the reader decodes, or as a PDF: a look at
// their first bytes, nothing parsed.
bool LooksLikePicture(const PreviewBytes& bytes);
