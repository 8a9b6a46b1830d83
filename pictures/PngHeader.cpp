// A PNG's header read by libpng, the reader that decodes it, through reads at offsets: its
// signature and its IHDR chunk, checked as libpng checks them (its CRC included). Nothing after
// the IHDR is read: the judgement needs no more.
#include "PictureHeaderSource.h"

#include <png.h>

namespace {

struct PngHeaderReading {
  const PictureHeaderSource& source;
  png_infop info = nullptr;
  uint64_t at = 0;
  bool ended = false;   // the bytes ended (or the reach) before the IHDR was read
  bool enough = false;  // the IHDR was read: reading stopped there
};

void ReadOn(png_structp png, png_bytep out, size_t count) {
  auto* reading = static_cast<PngHeaderReading*>(png_get_io_ptr(png));
  if (png_get_image_width(png, reading->info) != 0) {
    reading->enough = true;
    png_error(png, "header read");
  }
  const uint64_t got = reading->source.Some(reading->at, out, count);
  reading->at += got;
  if (got < count) {
    reading->ended = true;
    png_error(png, "cut short");
  }
}

void Failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Quiet(png_structp, png_const_charp) {}

// Whether libpng read the IHDR; its errors jump back here, before any C++ object is made.
bool ReadIhdr(png_structp png, png_infop info, PngHeaderReading& reading) {
  if (setjmp(png_jmpbuf(png))) return reading.enough;
  png_set_read_fn(png, &reading, ReadOn);
  png_read_info(png, info);
  return true;
}

}  // namespace

PictureHeader ReadPngHeader(const PictureHeaderSource& source) {
  PictureHeader header;
  header.format = PictureFormat::png;
  header.state = PictureHeaderState::damaged;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, Quiet);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  PngHeaderReading reading{source, info};
  if (info != nullptr) {
    // Sides up to PNG's own 31 bits are read: the decode's cost judges a large picture, not the
    // library's default limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    if (ReadIhdr(png, info, reading)) {
      header.state = PictureHeaderState::found;
      header.width = png_get_image_width(png, info);
      header.height = png_get_image_height(png, info);
      header.bitDepth = png_get_bit_depth(png, info);
      header.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
      header.palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
      // Sides past libpng's own limits, which every decoder here keeps, no decoder draws.
      if (header.width > PNG_USER_WIDTH_MAX || header.height > PNG_USER_HEIGHT_MAX)
        header.state = PictureHeaderState::unreached;
      // Read in rows into the picture shown: by the image reader up to 8 bits without interlace,
      // by the image helper at 16 bits. An interlaced one is held whole: at 8 bits by the image
      // reader with its passes' rows (about 8 bytes a pixel), at 16 by the image helper, also at 8.
      header.rows = !header.interlaced;
      header.pixelBytes = 8;
    } else if (reading.ended) {
      header.state = PictureHeaderState::cut;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  header.headerBytes = source.furthest;
  return header;
}
