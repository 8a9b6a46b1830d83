#pragma once
// Decoders that read a picture in rows (or bands of rows) straight into the picture at the size it
// is shown at: a decode costs the source's bytes, read a piece at a time, and the scaled picture,
// never the source's pixels. Each answers false for a picture it does not read, a damaged one or
// one read at more than the room's mostPixels; `image` is filled only on success.

#include "NSImageExpansion.h"
#include "PictureSource.h"
#include "RowScaler.h"

#include <optional>
#include <vector>

namespace NSImageExpansion {

// The most pixels a decode in rows reads: its memory is the scaled picture's, this bounds its time.
inline constexpr uint64_t kMaxFittedPixels = 4 * kMaxPixels;

bool DecodeBmpToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image);
// The room bounds the picture as shown: a turned or mirrored one (its Orientation tag) is scaled as
// stored, into the room with its sides swapped for a quarter turn, then turned upright. Floats and planes kept apart
// are read from their samples; a layout libtiff's RGBA reader does not read is answered false.
bool DecodeTiffToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image);
// An interlaced PNG, whose rows come in several passes, is decoded whole (within kMaxPixels) and
// then scaled.
bool DecodePngToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image);
// Read at the smallest reduced scale (down to an eighth) that still fills the shown size. One of
// several scans keeps the coefficients of its whole size: that size is held to kMaxPixels. A
// progressive one read at an eighth is read from its DC coefficients alone (JpegDcRows.h).
bool DecodeJpegToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image);
// The scale DecodeJpegToFit reads a `width` x `height` JPEG at, 1/1 to 1/8: the denominator.
unsigned JpegReadScale(uint32_t width, uint32_t height, const FitRoom& room);

// Any picture the image helper reads, fitted to the room (GIF, WebP and a TIFF not stored top row
// first are decoded whole, then scaled).
std::optional<NSBitmapImage> DecodeImageToFit(const std::vector<uint8_t>& data, const FitRoom& room);

}  // namespace NSImageExpansion
