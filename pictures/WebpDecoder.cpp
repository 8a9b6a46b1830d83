/*
 * Recognises a WebP by its signature and decodes it whole through libwebp into RGBA. DecodeWebp
 * does not call IsWebp itself.
 */
#include "ImageDecoders.h"

#include <webp/decode.h>

#include <cstring>

namespace NSImageExpansion {

bool IsWebp(const std::vector<uint8_t>& data) {
  // Bytes 4 to 7 hold the RIFF size, which is not compared.
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

bool DecodeWebp(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  int width = 0;
  int height = 0;
  // The size from the headers first: the pixels are allocated here, within the bound.
  if (!WebPGetInfo(data.data(), data.size(), &width, &height) || width <= 0 || height <= 0 ||
      !PixelsAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
    return false;
  NSBitmapImage out;
  out.width = static_cast<uint32_t>(width);
  out.height = static_cast<uint32_t>(height);
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  if (WebPDecodeRGBAInto(data.data(), data.size(), out.rgba.data(), out.rgba.size(), width * 4) == nullptr)
    return false;
  // The caller's image is replaced only after a full decode; on failure it keeps what it held.
  image = std::move(out);
  return true;
}

}  // namespace NSImageExpansion
