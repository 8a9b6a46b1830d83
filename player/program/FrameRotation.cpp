/*
 * Finds the clockwise quarter turn a video stream asks for and applies it to decoded frames. For
 * each frame ScaledInto comes first, to say where the scaler writes, and Upright follows the
 * scaling with the same upright sides. With no turn the scaler writes straight to the output and
 * Upright does nothing.
 */
#include "FrameRotation.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Turned a tile at a time: the rows read and the rows written both stay in the cache.
constexpr uint32_t kTile = 64;

int QuarterTurns(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  const long rounded = std::lround(degrees);
  if (rounded % 90 != 0 || std::fabs(degrees - static_cast<double>(rounded)) > 1.0) return 0;
  return static_cast<int>(((rounded % 360) + 360) % 360);
}

}  // namespace

FrameRotation::FrameRotation(const AVStream* stream) {
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix != nullptr) {
    const auto* values = reinterpret_cast<const int32_t*>(matrix);
    // A mirror (negative determinant) is shown as coded rather than half turned.
    const int64_t determinant = int64_t{values[0]} * values[4] - int64_t{values[1]} * values[3];
    if (determinant > 0) degrees_ = QuarterTurns(-av_display_rotation_get(values));
    // A matrix settles the turn even when it yields none: the tag is not looked at then.
    return;
  }
  const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0);
  if (tag != nullptr) {
    char* end = nullptr;
    const double degrees = std::strtod(tag->value, &end);
    if (end != tag->value && *end == '\0') degrees_ = QuarterTurns(degrees);
  }
}

void FrameRotation::Turn(uint32_t& width, uint32_t& height) const {
  if (degrees_ == 90 || degrees_ == 270) std::swap(width, height);
}

uint8_t* FrameRotation::ScaledInto(uint8_t* out, uint32_t width, uint32_t height) {
  if (degrees_ == 0) return out;
  const size_t pixels = size_t{width} * height;
  if (scaled_.size() != pixels) {
    try {
      scaled_.assign(pixels, 0);
    } catch (const std::bad_alloc&) {
      // Left empty, the buffer fails Upright's size check, and the next call tries to allocate
      // again.
      scaled_.clear();
      return nullptr;
    }
  }
  return reinterpret_cast<uint8_t*>(scaled_.data());
}

void FrameRotation::Upright(uint8_t* out, uint32_t width, uint32_t height) const {
  if (degrees_ == 0) return;
  uint32_t codedWidth = width, codedHeight = height;
  Turn(codedWidth, codedHeight);
  if (scaled_.size() != size_t{codedWidth} * codedHeight) return;
  // Pixels moved whole; `out` is the shared memory, written only here.
  auto* to = reinterpret_cast<uint32_t*>(out);
  const uint32_t* from = scaled_.data();
  for (uint32_t tileY = 0; tileY < codedHeight; tileY += kTile) {
    for (uint32_t tileX = 0; tileX < codedWidth; tileX += kTile) {
      const uint32_t endY = std::min(codedHeight, tileY + kTile), endX = std::min(codedWidth, tileX + kTile);
      for (uint32_t y = tileY; y < endY; ++y) {
        const uint32_t* row = from + size_t{y} * codedWidth;
        for (uint32_t x = tileX; x < endX; ++x) {
          // The coded pixel (x, y) upright, turned clockwise.
          size_t at = 0;
          // A coded 4x2 frame turned by 90 is 2 wide and 4 high: its pixel (0, 0) lands at 0 * 2 +
          // (2 - 1 - 0) = 1, the top right. By 270 it lands at (4 - 1 - 0) * 2 + 0 = 6, the bottom
          // left.
          if (degrees_ == 90) {
            at = size_t{x} * width + (width - 1 - y);
          } else if (degrees_ == 180) {
            at = size_t{height - 1 - y} * width + (width - 1 - x);
          } else {
            at = size_t{height - 1 - x} * width + y;
          }
          to[at] = row[x];
        }
      }
    }
  }
}
