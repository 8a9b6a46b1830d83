#pragma once
// A BMP's headers as its decoder reads them (file header, information header, colour masks),
// through reads at offsets: the judgement before a decode reads them here too.

#include "PictureSource.h"

#include <cstdint>

inline constexpr uint32_t kBmpCoreHeader = 12;

// A little-endian value of `count` bytes (up to 4), as BMP fields and pixels are stored.
inline uint32_t BmpLe(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t k = 0; k < count; ++k) value |= static_cast<uint32_t>(bytes[k]) << (8 * k);
  return value;
}

enum class BmpHeadRead {
  inRows,     // a layout the decoder draws in rows
  runLength,  // run-length pixels, left to the image reader, which holds them whole
  cut,        // the bytes end before the headers do
  refused,    // a layout no reader here takes
};

struct BmpHead {
  uint32_t infoBytes = 0;  // the information header's size
  uint64_t width = 0;
  uint64_t height = 0;
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha (0: opaque)
  uint32_t colours = 0;    // the palette's entries, 0: as many as the bits index
  uint64_t paletteAt = 0;  // where the headers end
  uint64_t pixelsAt = 0;
};

// Reads no byte past the fields the headers before it ask for.
BmpHeadRead ReadBmpHead(PictureSource& source, BmpHead& bmp);
