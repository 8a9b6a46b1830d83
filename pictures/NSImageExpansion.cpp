/*
 * Turns encoded picture bytes into RGBA pixels and pixels into JPEG. CompressImgData chains the
 * two: DecodeImageToFit picks a decoder by testing the data's format, and EncodeJpeg flattens the
 * pixels onto white one row at a time. Formats with no row decoder are decoded whole through
 * DecodeImage and then scaled to the room. flipImage stands apart and works on pixels alone. A
 * failure comes back as nullopt, and the functions share no state.
 */
#include "NSImageExpansion.h"

#include "FittedDecoders.h"
#include "ImageDecoders.h"
#include "JpegErrors.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace NSImageExpansion {
namespace {

bool IsJpeg(const std::vector<uint8_t>& data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// png_sig_cmp answers 0 for a match and reads eight bytes, so the size is tested first.
bool IsPng(const std::vector<uint8_t>& data) { return data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0; }

bool DecodeJpeg(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  BytesSource source(data.data(), data.size());
  return DecodeJpegToFit(source, FitRoom{}, image);
}

bool DecodePng(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  BytesSource source(data.data(), data.size());
  return DecodePngToFit(source, FitRoom{}, image);
}

// A picture decoded whole, scaled down to the room.
std::optional<NSBitmapImage> Scaled(NSBitmapImage whole, const FitRoom& room) {
  // Only the sides limit the scaler: the pixel bound is lifted because the picture is already in
  // memory.
  std::optional<RowScaler> scaler = ScalerFor(whole.width, whole.height, FitRoom{room.width, room.height, UINT64_MAX});
  if (!scaler) return std::nullopt;
  for (uint32_t y = 0; y < whole.height; ++y) scaler->AddRow(&whole.rgba[size_t{y} * whole.width * 4]);
  return scaler->Take();
}

// Alpha over white, one row at a time.
void RowToRgb(const uint8_t* rgba, uint32_t width, uint8_t* rgb) {
  for (uint32_t x = 0; x < width; ++x) {
    const unsigned alpha = rgba[x * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to nearest: sample 10 at alpha 100 gives 1000 + 39525 = 40525, plus 127
      // is 40652, over 255 is 159, where plain division gives 158.
      rgb[x * 3 + c] = static_cast<uint8_t>((rgba[x * 4 + c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
  }
}

// The caller owns both vectors, so a longjmp out of libjpeg passes over no destructor of theirs.
bool EncodeJpegInto(const NSBitmapImage& image, int quality, std::vector<uint8_t>& row, std::vector<uint8_t>& out) {
  jpeg_compress_struct info{};
  JpegError error;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  // Creating the compressor can already raise an error, so the handler and jump point come before
  // it; the zeroed info lets the destroy call cope with a creation that failed.
  InstallJpegErrors(error, info.err);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Must follow jpeg_set_defaults, which sets its own quality tables; TRUE keeps the table entries
  // within baseline's 8 bits.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    RowToRgb(image.rgba.data() + static_cast<size_t>(info.next_scanline) * image.width * 4, image.width, row.data());
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and length are final only once jpeg_finish_compress has flushed the output.
  out.assign(buffer, buffer + length);
  jpeg_destroy_compress(&info);
  // Destroying the compressor does not release the memory destination's buffer.
  std::free(buffer);
  return true;
}

}  // namespace

std::optional<NSBitmapImage> DecodeImage(const std::vector<uint8_t>& data) {
  struct Kind {
    bool (*is)(const std::vector<uint8_t>&);
    bool (*decode)(const std::vector<uint8_t>&, NSBitmapImage&);
  };
  static constexpr Kind kKinds[] = {{IsJpeg, DecodeJpeg}, {IsPng, DecodePng},   {IsGif, DecodeGif},
                                    {IsBmp, DecodeBmp},   {IsTiff, DecodeTiff}, {IsWebp, DecodeWebp}};
  // The first format that matches decides: if its decoder fails, no other is tried.
  for (const Kind& kind : kKinds) {
    if (!kind.is(data)) continue;
    NSBitmapImage image;
    if (!kind.decode(data, image)) return std::nullopt;
    return image;
  }
  return std::nullopt;
}

std::optional<NSBitmapImage> DecodeImageToFit(const std::vector<uint8_t>& data, const FitRoom& room) {
  BytesSource source(data.data(), data.size());
  NSBitmapImage image;
  bool (*const inRows)(PictureSource&, const FitRoom&, NSBitmapImage&) = IsJpeg(data)   ? DecodeJpegToFit
                                                                         : IsPng(data)  ? DecodePngToFit
                                                                         : IsBmp(data)  ? DecodeBmpToFit
                                                                         : IsTiff(data) ? DecodeTiffToFit
                                                                                        : nullptr;
  if (inRows != nullptr && inRows(source, room, image)) return image;
  // A TIFF the rows do not read may still decode whole.
  if (inRows != nullptr && inRows != DecodeTiffToFit) return std::nullopt;
  // Reached by GIF, WebP, unrecognised data, and a TIFF whose row decode failed.
  std::optional<NSBitmapImage> whole = DecodeImage(data);
  if (!whole) return std::nullopt;
  return Scaled(std::move(*whole), room);
}

std::optional<std::vector<uint8_t>> EncodeJpeg(const NSBitmapImage& image, int quality) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    return std::nullopt;
  }
  // Three bytes a pixel, since alpha is gone by then.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  std::vector<uint8_t> out;
  if (!EncodeJpegInto(image, std::clamp(quality, 1, 100), row, out)) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> CompressImgData(const std::optional<std::vector<uint8_t>>& data, int64_t aimKB) {
  if (!data || data->empty()) return std::nullopt;
  // Decoded straight into the picture it keeps: the cost is the data and a small picture.
  const std::optional<NSBitmapImage> image =
      DecodeImageToFit(*data, FitRoom{kCompressedSide, kCompressedSide, kMaxFittedPixels});
  if (!image) return std::nullopt;
  // A factor above 1 means best quality; below 0 the worst.
  const double factor = std::clamp(static_cast<double>(aimKB) * 1000.0 / static_cast<double>(data->size()), 0.0, 1.0);
  // The ratio sets a quality, not a size reached: aimKB 20 for 80000 bytes gives 0.25, so quality
  // 25. A result of 0 is raised to 1 by EncodeJpeg.
  return EncodeJpeg(*image, static_cast<int>(factor * 100.0 + 0.5));
}

std::optional<NSBitmapImage> flipImage(const std::optional<NSBitmapImage>& image) {
  if (!image) return std::nullopt;
  NSBitmapImage mirrored = *image;
  const size_t width = image->width;
  // Too few pixels for the declared size: the copy goes back unmirrored rather than being read
  // past its end.
  if (mirrored.rgba.size() < width * image->height * 4) return mirrored;
  for (size_t y = 0; y < image->height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      // Reads from the untouched original, so no pixel is overwritten before use; at width 4,
      // column 0 takes column 3.
      std::memcpy(&mirrored.rgba[(y * width + x) * 4], &image->rgba[(y * width + (width - 1 - x)) * 4], 4);
    }
  }
  return mirrored;
}

}  // namespace NSImageExpansion
