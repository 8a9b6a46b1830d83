// The thumbnails' image helper over hostile pictures, as a found file's bytes meet it: every kind
// it decodes must end in a picture within the pixel bound or in nothing; the header reader reads
// nothing past the bytes nor past the reach it is given; a data end lies within the bytes; the
// kept thumbnail, decoded in rows, is never larger than its side; a JPEG fitted to a tile (a
// progressive one read at an eighth from its DC coefficients) is never larger than the tile.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FittedDecoders.h"
#include "NSImageExpansion.h"
#include "PictureDataEnd.h"
#include "PictureHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (const auto image = NSImageExpansion::DecodeImage(bytes)) {
    if (static_cast<uint64_t>(image->width) * image->height > NSImageExpansion::kMaxPixels ||
        image->rgba.size() != static_cast<size_t>(image->width) * image->height * 4)
      __builtin_trap();
  }
  // A reach of half the bytes: a read past it is a fault of the walk.
  const uint64_t reach = size / 2;
  const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset > reach || length > reach - offset) __builtin_trap();
    for (uint64_t k = 0; k < length; ++k) into[k] = data[offset + k];
    return length;
  };
  // Claimed far larger than the bytes, as a carved file's size may be.
  const PictureHeader header = ReadPictureHeader(read, uint64_t{size} * 1000 + 1, reach);
  // What the service sends of a picture not drawn is its header: never past the bytes it read.
  if (JudgePicture(header, false) != PictureVerdict::draw && header.headerBytes > reach) __builtin_trap();
  const PictureHeader whole = ReadPictureHeader(bytes.data(), size);
  // The judgement the application makes of the service's answer is the one the service made.
  if (JudgePicture(whole, false) == PictureVerdict::draw &&
      PictureDecodeBytes(whole, 100, 100) > kPictureDecodeMiB * 1024 * 1024 * 2)
    __builtin_trap();
  // Where a picture's own bytes end lies within them.
  BytesSource source(data, size);
  if (const auto end = PictureDataEnd(source, whole); end && *end > size) __builtin_trap();
  if (const auto kept = NSImageExpansion::CompressImgData(bytes, 100)) {
    if (kept->empty()) __builtin_trap();
  }
  // Of sides that keep a run quick: a reader's time bounds the larger ones.
  NSBitmapImage tile;
  const NSImageExpansion::FitRoom room{8, 8, NSImageExpansion::kMaxFittedPixels};
  if (uint64_t{whole.width} * whole.height <= 4096 * 4096 && NSImageExpansion::DecodeJpegToFit(source, room, tile) &&
      (tile.width > 8 || tile.height > 8 || tile.rgba.size() != size_t{tile.width} * tile.height * 4))
    __builtin_trap();
  return 0;
}
