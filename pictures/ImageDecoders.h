#pragma once
// Decoders of the picture kinds the image helper reads besides JPEG and PNG. Each reads only the
// bytes it is given, refuses a picture (or a frame of it) of more than kMaxPixels before it
// decodes or allocates the pixels and answers false on any damage; `image` is filled only on
// success. Only the first picture of an animation or a multi-page file is read.

#include "NSImageExpansion.h"

#include <cstdint>
#include <vector>

namespace NSImageExpansion {

bool IsGif(const std::vector<uint8_t>& data);
bool DecodeGif(const std::vector<uint8_t>& data, NSBitmapImage& image);

bool IsBmp(const std::vector<uint8_t>& data);
bool DecodeBmp(const std::vector<uint8_t>& data, NSBitmapImage& image);

bool IsTiff(const std::vector<uint8_t>& data);
bool DecodeTiff(const std::vector<uint8_t>& data, NSBitmapImage& image);

bool IsWebp(const std::vector<uint8_t>& data);
bool DecodeWebp(const std::vector<uint8_t>& data, NSBitmapImage& image);

// True when a width by height picture may be decoded: neither side 0, at most kMaxPixels.
inline bool PixelsAllowed(uint64_t width, uint64_t height) {
  return width != 0 && height != 0 && width <= kMaxPixels && height <= kMaxPixels / width;
}

}  // namespace NSImageExpansion
