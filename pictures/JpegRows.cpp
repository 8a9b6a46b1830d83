#include "FittedDecoders.h"
#include "ImageDecoders.h"
#include "JpegDcRows.h"
#include "JpegErrors.h"
#include "JpegSkip.h"
#include "PictureHeaderSource.h"

#include <algorithm>
#include <memory>

namespace NSImageExpansion {
namespace {

constexpr size_t kReadPiece = 64 * 1024;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// libjpeg's source: the picture read a piece at a time; past its end, an end-of-image marker, as
// the library's own sources give one.
struct PieceSource {
  jpeg_source_mgr manager{};
  PictureSource* bytes = nullptr;
  uint64_t at = 0;
  JOCTET buffer[kReadPiece];
};

PieceSource& Of(j_decompress_ptr info) { return *reinterpret_cast<PieceSource*>(info->src); }

void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  PieceSource& source = Of(info);
  const size_t got = source.bytes->ReadAt(source.at, source.buffer, kReadPiece);
  source.at += got;
  source.manager.next_input_byte = got == 0 ? kEndOfImage : source.buffer;
  source.manager.bytes_in_buffer = got == 0 ? sizeof kEndOfImage : got;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  PieceSource& source = Of(info);
  source.at += SkipJpegInput(source.manager, count);
}

// Everything a decode changes lives here, made before the jump point, so a jump back leaves
// nothing to unwind.
struct JpegReading {
  PieceSource source;
  std::optional<RowScaler> scaler;
  jpeg_decompress_struct info{};
};

// The scale JpegReadScale chose, put on the library: false when the picture read stays past
// mostPixels.
bool ChooseScale(jpeg_decompress_struct& info, const FitRoom& room) {
  info.scale_num = 1;
  info.scale_denom = JpegReadScale(info.image_width, info.image_height, room);
  jpeg_calc_output_dimensions(&info);
  return info.output_width != 0 && info.output_height != 0 &&
         uint64_t{info.output_width} * info.output_height <= room.mostPixels;
}

// Whether the picture is read at an eighth from its DC coefficients alone (JpegDcRows.h): a
// progressive one, whose coefficients libjpeg would keep whole, that ReadJpegDcRows reads.
bool ReadsDcAlone(const jpeg_decompress_struct& info) {
  const bool colours = (info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
                       (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1);
  return info.progressive_mode && !info.arith_code && info.data_precision == 8 && colours && info.scale_num == 1 &&
         info.scale_denom == 8;
}

// `dcAlone`: a progressive picture read at an eighth may be read from its DC coefficients;
// `dcRefused` is set when that reading refused it (libjpeg then reads it with all of them).
bool ReadRows(JpegReading& reading, const FitRoom& room, NSBitmapImage& image, bool dcAlone, bool& dcRefused) {
  jpeg_decompress_struct& info = reading.info;
  JpegError error;
  InstallJpegErrors(error, info.err);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.src = &reading.source.manager;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_RGBA;
  if (!ChooseScale(info, room)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // A picture of several scans (progressive above all) keeps the coefficients of the whole
  // picture, at its declared size whatever the output scale: that size is held to the bound.
  // Read from its DC coefficients, it keeps one a block, and reads at most as many pixels as
  // any decode in rows.
  const bool dc = dcAlone && ReadsDcAlone(info) &&
                  uint64_t{info.image_width} * info.image_height <= std::max(room.mostPixels, kMaxPixels);
  if (!dc && jpeg_has_multiple_scans(&info) && !PixelsAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  reading.scaler = ScalerFor(info.output_width, info.output_height, room);
  if (!reading.scaler) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (dc) {
    const uint32_t width = info.output_width, height = info.output_height;
    jpeg_destroy_decompress(&info);
    if (ReadJpegDcRows(*reading.source.bytes, width, height, *reading.scaler)) {
      image = reading.scaler->Take();
      return true;
    }
    dcRefused = true;
    return false;
  }
  jpeg_start_decompress(&info);
  // The scaler's sums are the only row the picture keeps; the library's row is its own.
  JSAMPARRAY row =
      (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 4, 1);
  while (info.output_scanline < info.output_height) {
    jpeg_read_scanlines(&info, row, 1);
    reading.scaler->AddRow(row[0]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  image = reading.scaler->Take();
  return true;
}

}  // namespace

unsigned JpegReadScale(uint32_t width, uint32_t height, const FitRoom& room) {
  // The library's sides at 1/denominator: rounded up.
  const auto read = [](uint32_t side, unsigned denominator) { return DivUp(side, denominator); };
  uint32_t fitWidth = 0, fitHeight = 0;
  FitWithin(width, height, room, fitWidth, fitHeight);
  unsigned denominator = 1;
  while (denominator < 8 && read(width, denominator * 2) >= fitWidth && read(height, denominator * 2) >= fitHeight)
    denominator *= 2;
  while (read(width, denominator) * read(height, denominator) > room.mostPixels && denominator < 8) denominator *= 2;
  return denominator;
}

bool DecodeJpegToFit(PictureSource& source, const FitRoom& room, NSBitmapImage& image) {
  for (const bool dcAlone : {true, false}) {
    const auto reading = std::make_unique<JpegReading>();
    PieceSource& pieces = reading->source;
    pieces.bytes = &source;
    pieces.manager.init_source = StartSource;
    pieces.manager.fill_input_buffer = FillInput;
    pieces.manager.skip_input_data = SkipInput;
    pieces.manager.resync_to_restart = jpeg_resync_to_restart;
    pieces.manager.term_source = EndSource;
    bool dcRefused = false;
    if (ReadRows(*reading, room, image, dcAlone, dcRefused)) return true;
    // Read again, whole, only when the reading from DC coefficients refused it.
    if (!dcRefused) return false;
  }
  return false;
}

}  // namespace NSImageExpansion
