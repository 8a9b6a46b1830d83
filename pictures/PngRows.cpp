/*
 * Decodes a PNG with libpng, a row at a time, into a picture scaled to fit a given room.
 * DecodePngToFit checks the signature and owns libpng's structs and the reading state; ReadRows
 * asks for RGBA rows, hands each to the scaler from the top down and takes the finished picture
 * from it. A libpng error jumps back into ReadRows, which returns false with the caller's image
 * untouched.
 */
#include "FittedDecoders.h"
#include "ImageDecoders.h"

#include <png.h>

#include <memory>

namespace NSImageExpansion {
namespace {

constexpr size_t kSignature = 8;

// Owned by DecodePngToFit and not by ReadRows: a jump runs no destructors, so buffers held as
// locals there would leak on an error.
struct PngReading {
  PictureSource* bytes = nullptr;
  uint64_t at = 0;
  std::optional<RowScaler> scaler;
  std::vector<uint8_t> row;
  std::vector<uint8_t> whole;  // an interlaced picture's pixels
  std::vector<png_bytep> rows;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count) {
  auto* reading = static_cast<PngReading*>(png_get_io_ptr(png));
  // png_error does not return, so the position moves on only after a full read.
  if (!reading->bytes->ReadAll(reading->at, out, count)) png_error(png, "cut short");
  reading->at += count;
}

void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarned(png_structp, png_const_charp) {}

// 8-bit RGBA rows whatever the picture's depth and colours: a palette, grey and a transparent
// colour expanded, 16 bits scaled to 8, no alpha made opaque.
void AskRgba8(png_structp png, png_infop info) {
  const png_byte colours = png_get_color_type(png, info);
  // This also turns a tRNS chunk into alpha, so the opaque filler below is added only when the
  // picture has neither that chunk nor an alpha channel.
  png_set_expand(png);
  png_set_scale_16(png);
  if ((colours & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colours & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
}

bool ReadRows(png_structp png, png_infop info, PngReading& reading, const FitRoom& room, NSBitmapImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &reading, ReadPngBytes);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // An interlaced picture's passes each go over the whole picture: it is held whole.
  if (interlaced && !PixelsAllowed(width, height)) return false;
  reading.scaler = ScalerFor(width, height, room);
  if (!reading.scaler) return false;
  AskRgba8(png, info);
  // Seven for an interlaced picture, else one. It must come before png_read_update_info, which
  // settles the row size checked next.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = size_t{width} * 4;
  // The buffers below hold four bytes a pixel, so libpng's rows must be exactly that long.
  if (png_get_rowbytes(png, info) != rowBytes) return false;
  if (passes == 1) {
    reading.row.resize(rowBytes);
    for (uint32_t y = 0; y < height; ++y) {
      png_read_row(png, reading.row.data(), nullptr);
      reading.scaler->AddRow(reading.row.data());
    }
  } else {
    reading.whole.resize(rowBytes * height);
    reading.rows.resize(height);
    for (uint32_t y = 0; y < height; ++y) reading.rows[y] = &reading.whole[y * rowBytes];
    png_read_image(png, reading.rows.data());
    // Rows are complete only after the last pass, so none can go to the scaler sooner.
    for (uint32_t y = 0; y < height; ++y) reading.scaler->AddRow(reading.rows[y]);
  }
  image = reading.scaler->Take();
  return true;
}

}  // namespace

bool DecodePngToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image) {
  uint8_t signature[kSignature] = {};
  // This read leaves the reading's own position at 0, where libpng expects to find the signature
  // again.
  if (!source.ReadAll(0, signature, kSignature) || png_sig_cmp(signature, 0, kSignature) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const auto reading = std::make_unique<PngReading>();
  reading->bytes = &source;
  const bool read = info != nullptr && ReadRows(png, info, *reading, room, image);
  png_destroy_read_struct(&png, &info, nullptr);
  return read;
}

}  // namespace NSImageExpansion
