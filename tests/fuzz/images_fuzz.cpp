// The thumbnails' image helper over hostile pictures, as a found file's bytes meet it: every kind
// it decodes must end in a picture within the pixel bound or in nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NSImageExpansion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (const auto image = NSImageExpansion::DecodeImage(bytes)) {
    if (static_cast<uint64_t>(image->width) * image->height > NSImageExpansion::kMaxPixels ||
        image->rgba.size() != static_cast<size_t>(image->width) * image->height * 4)
      __builtin_trap();
  }
  return 0;
}
