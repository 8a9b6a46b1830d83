#pragma once
// Rows of a picture, top first, averaged into a picture of a smaller size as they come (each
// pixel the mean of the source pixels it covers, weighted by their opacity): the scaled picture
// costs its own pixels and one row of sums, never the source's pixels.

#include "NSImageExpansion.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace NSImageExpansion {

// Rows wider than this are not scaled: a scaled decode holds its rows one (or a band) at a time.
inline constexpr uint32_t kMaxRowWidth = 1u << 20;

// A decode's room: the picture is scaled down with its proportions to fit width x height, never
// enlarged; a picture read at more than mostPixels (at the scale its format is read at) is refused.
struct FitRoom {
  uint32_t width = UINT32_MAX;
  uint32_t height = UINT32_MAX;
  uint64_t mostPixels = kMaxPixels;
  // The room is the size shown itself, fitted by the caller: a picture no smaller is scaled to it.
  bool exact = false;
};

// The size a width x height picture is shown at in `room`'s width x height, as Qt's
// KeepAspectRatio scaling makes it: never larger, never 0.
void FitWithin(uint32_t width, uint32_t height, const FitRoom& room, uint32_t& fitWidth, uint32_t& fitHeight);

class RowScaler {
 public:
  // Source and destination sides not 0, the destination no larger than the source.
  RowScaler(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height);
  // The next source row: sourceWidth RGBA pixels. Rows past the source's height are ignored.
  void AddRow(const uint8_t* rgba);
  // The picture, once complete.
  NSBitmapImage Take() { return std::move(image_); }

 private:
  void EmitRow(uint32_t y, uint64_t rows);

  uint32_t sourceWidth_, sourceHeight_;
  uint32_t row_ = 0;
  uint64_t rowsInBand_ = 0;
  std::vector<uint64_t> sums_;  // per destination pixel of the band: red, green, blue times alpha; alpha
  NSBitmapImage image_;
};

// A scaler of a sourceWidth x sourceHeight picture's rows into the room; none for a picture past
// the room's mostPixels, or of rows wider than kMaxRowWidth when it is scaled down.
std::optional<RowScaler> ScalerFor(uint32_t sourceWidth, uint32_t sourceHeight, const FitRoom& room);

}  // namespace NSImageExpansion
