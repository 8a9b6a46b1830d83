/*
 * Finds how a JPEG's stored pixels must be turned to be seen upright, and turns them.
 * JpegOrientation walks the marker segments from the front and hands the first one opening with
 * the EXIF signature to OrientationIn, which searches the first TIFF directory. Whatever is
 * missing, cut or out of range gives 1, which Upright returns unchanged. Upright works on decoded
 * pixels, so the decode comes between the two calls.
 */
#include "JpegOrientation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Segments looked at before the first scan, and the bytes of an EXIF segment read.
constexpr int kMostSegments = 64;
constexpr size_t kMostExifBytes = 64 * 1024;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

struct Endian {
  bool little = false;
  uint16_t Get16(const uint8_t* at) const {
    return little ? uint16_t(at[0] | at[1] << 8) : uint16_t(at[0] << 8 | at[1]);
  }
  uint32_t Get32(const uint8_t* at) const {
    return little ? uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24
                  : uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
  }
};

// The orientation in an EXIF segment's bytes after its marker and length; 1 when it holds none.
int OrientationIn(const std::vector<uint8_t>& exif) {
  constexpr size_t kTiffAt = 6;
  // Offsets inside the TIFF data count from just after the six signature bytes; the 8 more are its
  // header: byte order, 42, directory offset.
  if (exif.size() < kTiffAt + 8 || std::memcmp(exif.data(), "Exif\0\0", kTiffAt) != 0) return 1;
  const uint8_t* tiff = exif.data() + kTiffAt;
  const size_t size = exif.size() - kTiffAt;
  Endian endian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    endian.little = true;
  } else if (tiff[0] != 'M' || tiff[1] != 'M') {
    return 1;
  }
  if (endian.Get16(tiff + 2) != 42) return 1;
  const uint64_t directory = endian.Get32(tiff + 4);
  // Subtracting only once `directory` is known to be within `size` keeps the difference from
  // wrapping.
  if (directory > size || size - directory < 2) return 1;
  const uint64_t count = endian.Get16(tiff + directory);
  for (uint64_t k = 0; k < count; ++k) {
    // Entries of 12 bytes follow the two-byte count: with the directory at 8, the first lies at 10
    // and the second at 22.
    const uint64_t entry = directory + 2 + k * 12;
    if (entry > size || size - entry < 12) return 1;
    if (endian.Get16(tiff + entry) != kOrientationTag) continue;
    if (endian.Get16(tiff + entry + 2) != kShortType || endian.Get32(tiff + entry + 4) < 1) return 1;
    // A short lies in the first two bytes of the four-byte value field, in either byte order.
    const int value = endian.Get16(tiff + entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace

int JpegOrientation(PictureSource& source) {
  // Past the two bytes of the start-of-image marker.
  uint64_t at = 2;
  for (int segment = 0; segment < kMostSegments; ++segment) {
    uint8_t head[4];
    if (!source.ReadAll(at, head, sizeof head) || head[0] != 0xFF) return 1;
    // Fill bytes before a marker.
    if (head[1] == 0xFF) {
      ++at;
      continue;
    }
    // The first scan, or the image's end: no EXIF segment came before it.
    if (head[1] == 0xDA || head[1] == 0xD9) return 1;
    const uint32_t length = uint32_t{head[2]} << 8 | head[3];
    if (length < 2) return 1;
    if (head[1] == 0xE1) {
      std::vector<uint8_t> exif(std::min<size_t>(length - 2, kMostExifBytes));
      if (!source.ReadAll(at + 4, exif.data(), exif.size())) return 1;
      // The first EXIF segment says it, as Qt's reader took it.
      if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) return OrientationIn(exif);
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 of length 16 puts
    // the next at 20.
    at += 2 + length;
  }
  return 1;
}

NSBitmapImage Upright(NSBitmapImage stored, int orientation) {
  if (orientation <= 1 || orientation > 8 || stored.width == 0 || stored.height == 0) return stored;
  // Each orientation as the stored pixel shown at (x, y): sides swapped, then mirrored.
  struct Turn {
    bool swapped, mirroredX, mirroredY;
  };
  // Indexed by orientation, entry 0 being filler. For 6, a stored 3 x 2 picture is shown 2 x 3:
  // shown (0, 0) takes stored (0, 1), the bottom left, a quarter turn clockwise.
  static constexpr Turn kTurns[9] = {{},
                                     {false, false, false},
                                     {false, true, false},
                                     {false, true, true},
                                     {false, false, true},
                                     {true, false, false},
                                     {true, false, true},
                                     {true, true, true},
                                     {true, true, false}};
  const Turn turn = kTurns[orientation];
  const uint32_t w = stored.width, h = stored.height;
  NSBitmapImage shown;
  shown.width = turn.swapped ? h : w;
  shown.height = turn.swapped ? w : h;
  shown.rgba.resize(stored.rgba.size());
  for (uint32_t y = 0; y < shown.height; ++y) {
    for (uint32_t x = 0; x < shown.width; ++x) {
      const uint32_t u = turn.swapped ? y : x, v = turn.swapped ? x : y;
      // Mirroring uses the stored sides, since u and v are already stored coordinates.
      const uint32_t sx = turn.mirroredX ? w - 1 - u : u, sy = turn.mirroredY ? h - 1 - v : v;
      std::memcpy(&shown.rgba[(size_t{y} * shown.width + x) * 4], &stored.rgba[(size_t{sy} * w + sx) * 4], 4);
    }
  }
  return shown;
}
