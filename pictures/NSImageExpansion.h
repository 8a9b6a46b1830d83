#pragma once
// The image helper both programs share: JPEG re-encoding of image data (JPEG, PNG, GIF, BMP, TIFF
// or WebP in) and a left-right mirror. Plain image libraries: no display, no toolkit.

#include <cstdint>
#include <optional>
#include <vector>

// Pixels as 8-bit RGBA rows, top row first.
struct NSBitmapImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
};

namespace NSImageExpansion {

// Decoded images are refused above this many pixels (a few hundred MiB of RGBA), from the size
// their headers declare, before any decoding. A JPEG of one scan is first decoded at a reduced
// scale to fit; one of several scans (progressive) keeps coefficients at its declared size, so
// that size is held to the bound.
inline constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

// JPEG, PNG, GIF, BMP, TIFF or WebP into pixels (the first picture of an animation or of several
// pages); nullopt for anything else, a damaged image or one too large.
std::optional<NSBitmapImage> DecodeImage(const std::vector<uint8_t>& data);
// Baseline JPEG of the pixels (alpha dropped onto white); quality 1 to 100.
std::optional<std::vector<uint8_t>> EncodeJpeg(const NSBitmapImage& image, int quality);

// The longest sides of the picture CompressImgData makes.
inline constexpr uint32_t kCompressedSide = 1024;

// The image, scaled down to fit kCompressedSide x kCompressedSide, re-encoded as JPEG with the factor aimKB * 1000 /
// data length, limited to 0..1 (1: best quality). nullopt for missing data or data that is no image.
std::optional<std::vector<uint8_t>> CompressImgData(const std::optional<std::vector<uint8_t>>& data, int64_t aimKB);

// The image mirrored left to right; nullopt for nullopt.
std::optional<NSBitmapImage> flipImage(const std::optional<NSBitmapImage>& image);

}  // namespace NSImageExpansion
