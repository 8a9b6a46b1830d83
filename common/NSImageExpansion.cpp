/*
 * Decodes pictures of six formats into RGBA pixels, re-encodes them as JPEG and mirrors them.
 * CompressImgData is the full path: DecodeImage picks a decoder by the data's signature, then
 * EncodeJpeg blends each row over white and writes it at a quality derived from the wanted size.
 * The JPEG and PNG decoders hold the output to kMaxPixels before its buffer is sized. libjpeg
 * reports fatal errors by a jump back into the calling function, so those functions keep no vector
 * of their own across its calls.
 */
#include "NSImageExpansion.h"

#include "ImageDecoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace NSImageExpansion {
namespace {

struct JpegError {
  // Must stay the first member: JpegErrorExit casts libjpeg's pointer to the manager back to the
  // whole JpegError.
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg requires that this handler does not return; its default one ends the process.
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings are dropped, so a damaged or cut-off JPEG that libjpeg can carry on with still gives a
// picture.
void JpegQuiet(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

void InstallJpegErrors(JpegError& error, jpeg_error_mgr*& slot) {
  slot = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegQuiet;
  error.manager.output_message = JpegNoOutput;
}

bool IsJpeg(const std::vector<uint8_t>& data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool IsPng(const std::vector<uint8_t>& data) { return data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0; }

// Reads into `image` (made by the caller, so nothing is left to unwind on a jump).
bool DecodeJpeg(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  jpeg_decompress_struct info{};
  JpegError error;
  InstallJpegErrors(error, info.err);
  // Zero on the first pass; a libjpeg error further down comes back here with 1. `info` starts
  // zeroed, so destroying it is valid even when creation failed.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // A picture of several scans (progressive above all) keeps the coefficients of the whole
  // picture, at its declared size whatever the output scale: that size is held to the bound.
  if (jpeg_has_multiple_scans(&info) && !PixelsAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_RGBA;
  info.scale_num = 1;
  info.scale_denom = 1;
  jpeg_calc_output_dimensions(&info);
  // Each doubling halves both sides and quarters the pixels: 8000 x 6000 becomes 4000 x 3000, then
  // 2000 x 1500, and at the limit of one eighth 1000 x 750.
  while (static_cast<uint64_t>(info.output_width) * info.output_height > kMaxPixels && info.scale_denom < 8) {
    info.scale_denom *= 2;
    jpeg_calc_output_dimensions(&info);
  }
  if (info.output_width == 0 || info.output_height == 0 ||
      static_cast<uint64_t>(info.output_width) * info.output_height > kMaxPixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  image.width = info.output_width;
  image.height = info.output_height;
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.rgba.data() + static_cast<size_t>(info.output_scanline) * image.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool DecodePng(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) return false;
  // Set after the header is read, since that call fills in the file's own format; PNG_IMAGE_SIZE
  // and the final read depend on it.
  png.format = PNG_FORMAT_RGBA;
  if (png.width == 0 || png.height == 0 || static_cast<uint64_t>(png.width) * png.height > kMaxPixels) {
    png_image_free(&png);
    return false;
  }
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

// Alpha over white, one row at a time.
void RowToRgb(const uint8_t* rgba, uint32_t width, uint8_t* rgb) {
  for (uint32_t x = 0; x < width; ++x) {
    const unsigned alpha = rgba[x * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest value: 100 at alpha 128 gives (12800 + 32385 + 127) / 255
      // = 177.
      rgb[x * 3 + c] = static_cast<uint8_t>((rgba[x * 4 + c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
  }
}

// `row` needs width * 3 bytes and comes from the caller, so that a jump skips no destructor.
bool EncodeJpegInto(const NSBitmapImage& image, int quality, std::vector<uint8_t>& row, std::vector<uint8_t>& out) {
  jpeg_compress_struct info{};
  JpegError error;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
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
  // The defaults depend on in_color_space and reset the quality, so this call goes between the
  // two.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    RowToRgb(image.rgba.data() + static_cast<size_t>(info.next_scanline) * image.width * 4, image.width, row.data());
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  // Finishing flushes the data and sets `buffer` and `length`; libjpeg allocates that memory with
  // malloc and leaves freeing it to the caller.
  jpeg_finish_compress(&info);
  out.assign(buffer, buffer + length);
  jpeg_destroy_compress(&info);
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
  for (const Kind& kind : kKinds) {
    if (!kind.is(data)) continue;
    NSBitmapImage image;
    // The first matching signature decides: when its decoder fails, no other one is tried.
    if (!kind.decode(data, image)) return std::nullopt;
    return image;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> EncodeJpeg(const NSBitmapImage& image, int quality) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    return std::nullopt;
  }
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  std::vector<uint8_t> out;
  if (!EncodeJpegInto(image, std::clamp(quality, 1, 100), row, out)) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> CompressImgData(const std::optional<std::vector<uint8_t>>& data, int64_t aimKB) {
  if (!data || data->empty()) return std::nullopt;
  const std::optional<NSBitmapImage> image = DecodeImage(*data);
  if (!image) return std::nullopt;
  // A factor above 1 means best quality; below 0 the worst.
  const double factor = std::clamp(static_cast<double>(aimKB) * 1000.0 / static_cast<double>(data->size()), 0.0, 1.0);
  // For example, 200 KB wanted of 800,000 bytes gives 0.25, hence quality 25; EncodeJpeg raises 0
  // to 1.
  return EncodeJpeg(*image, static_cast<int>(factor * 100.0 + 0.5));
}

std::optional<NSBitmapImage> flipImage(const std::optional<NSBitmapImage>& image) {
  if (!image) return std::nullopt;
  NSBitmapImage mirrored = *image;
  const size_t width = image->width;
  // A buffer shorter than its dimensions claim comes back unmirrored rather than being read past
  // its end.
  if (mirrored.rgba.size() < width * image->height * 4) return mirrored;
  for (size_t y = 0; y < image->height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      // Reads from the original, so no pixel is taken after it was overwritten. In a row of 3,
      // column 0 gets column 2.
      std::memcpy(&mirrored.rgba[(y * width + x) * 4], &image->rgba[(y * width + (width - 1 - x)) * 4], 4);
    }
  }
  return mirrored;
}

}  // namespace NSImageExpansion
