/*
 * Shrinks a picture by averaging its rows as they arrive. ScalerFor refuses a picture too large
 * for the room, takes the target size from FitWithin and makes the scaler. AddRow adds each source
 * row to a single row of sums, and EmitRow writes a finished row once the last source row of its
 * band is in. Rows must come in order, since their count alone decides where each one lands.
 */
#include "RowScaler.h"

#include <algorithm>
#include <cstring>

namespace NSImageExpansion {

void FitWithin(uint32_t width, uint32_t height, const FitRoom& room, uint32_t& fitWidth, uint32_t& fitHeight) {
  if (width <= room.width && height <= room.height) {
    fitWidth = width, fitHeight = height;
    return;
  }
  if (room.exact && room.width != 0 && room.height != 0 && room.width <= width && room.height <= height) {
    fitWidth = room.width, fitHeight = room.height;
    return;
  }
  // The width at the room's full height. For 4000x3000 in 800x800 it is 800 * 4000 / 3000 = 1066,
  // too wide, so the width becomes 800 and the height 800 * 3000 / 4000 = 600.
  const uint64_t across = uint64_t{room.height} * width / height;
  if (across <= room.width) {
    fitWidth = static_cast<uint32_t>(across), fitHeight = room.height;
  } else {
    fitWidth = room.width, fitHeight = static_cast<uint32_t>(uint64_t{room.width} * height / width);
  }
  // Rounding down can reach 0: 10000x1 in 100x100 gets a height of 100 * 1 / 10000 = 0, raised to
  // 1.
  fitWidth = std::max<uint32_t>(fitWidth, 1), fitHeight = std::max<uint32_t>(fitHeight, 1);
}

std::optional<RowScaler> ScalerFor(uint32_t sourceWidth, uint32_t sourceHeight, const FitRoom& room) {
  // The limit is divided by the width because the product of the sides could overflow 32 bits;
  // zero sides are ruled out before that division.
  if (sourceWidth == 0 || sourceHeight == 0 || sourceWidth > room.mostPixels ||
      sourceHeight > room.mostPixels / sourceWidth)
    return std::nullopt;
  uint32_t width = 0, height = 0;
  FitWithin(sourceWidth, sourceHeight, room, width, height);
  if ((width != sourceWidth || height != sourceHeight) && sourceWidth > kMaxRowWidth) return std::nullopt;
  return RowScaler(sourceWidth, sourceHeight, width, height);
}

RowScaler::RowScaler(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), sums_(static_cast<size_t>(width) * 4) {
  image_.width = width;
  image_.height = height;
  image_.rgba.resize(static_cast<size_t>(width) * height * 4);
}

void RowScaler::AddRow(const uint8_t* rgba) {
  if (row_ >= sourceHeight_) return;
  const uint32_t width = image_.width;
  // With 5 source rows into 2, rows 0 to 2 give 0 and rows 3 and 4 give 1, so the first band ends
  // after row 2.
  const uint64_t y = uint64_t{row_} * image_.height / sourceHeight_;
  ++row_;
  const bool lastOfBand = row_ == sourceHeight_ || uint64_t{row_} * image_.height / sourceHeight_ != y;
  if (width == sourceWidth_ && image_.height == sourceHeight_) {  // the picture's own size
    std::memcpy(&image_.rgba[y * width * 4], rgba, size_t{width} * 4);
    return;
  }
  ++rowsInBand_;
  // Source column x falls in destination column x * width / sourceWidth.
  uint64_t* sum = sums_.data();
  // Rounded up: 5 columns into 2 give (5 + 1) / 2 = 3, so x = 3 starts column 1.
  uint64_t nextColumnAt = (uint64_t{sourceWidth_} + width - 1) / width;  // first x of column 1
  uint32_t column = 0;
  for (uint32_t x = 0; x < sourceWidth_; ++x, rgba += 4) {
    while (x >= nextColumnAt) {
      ++column, sum += 4;
      nextColumnAt = ((uint64_t{column} + 1) * sourceWidth_ + width - 1) / width;
    }
    const uint64_t alpha = rgba[3];
    sum[0] += rgba[0] * alpha, sum[1] += rgba[1] * alpha, sum[2] += rgba[2] * alpha, sum[3] += alpha;
  }
  if (!lastOfBand) return;
  EmitRow(static_cast<uint32_t>(y), rowsInBand_);
  rowsInBand_ = 0;
  std::fill(sums_.begin(), sums_.end(), 0);
}

void RowScaler::EmitRow(uint32_t y, uint64_t rows) {
  const uint32_t width = image_.width;
  uint8_t* out = &image_.rgba[size_t{y} * width * 4];
  for (uint32_t column = 0; column < width; ++column, out += 4) {
    // The same rounding as in AddRow, so count is the number of pixels summed; it is at least 1
    // because the picture is never enlarged.
    const uint64_t first = (uint64_t{column} * sourceWidth_ + width - 1) / width;
    const uint64_t next = ((uint64_t{column} + 1) * sourceWidth_ + width - 1) / width;
    const uint64_t count = (next - first) * rows;
    const uint64_t* sum = &sums_[size_t{column} * 4];
    const uint64_t alpha = sum[3];
    // Dividing by the summed alpha keeps clear pixels from tinting the colour: an opaque 200
    // beside a clear pixel gives (51000 + 127) / 255 = 200, with alpha (255 + 1) / 2 = 128.
    for (int c = 0; c < 3; ++c) out[c] = alpha == 0 ? 0 : static_cast<uint8_t>((sum[c] + alpha / 2) / alpha);
    out[3] = static_cast<uint8_t>((alpha + count / 2) / count);
  }
}

}  // namespace NSImageExpansion
