// A JPEG's header read by libjpeg, the reader that decodes it, through reads at offsets: its
// markers from the start of image to the first scan's header, the bodies it skips never read.
// The walk is bounded in segments skipped and in bytes read, so a hostile file cannot make it
// read far.
#include "JpegErrors.h"
#include "JpegSkip.h"
#include "PictureHeaderSource.h"

#include <algorithm>
#include <memory>

#include <jerror.h>

namespace {

using NSImageExpansion::InstallJpegErrors;
using NSImageExpansion::JpegError;
using NSImageExpansion::SkipJpegInput;

// Segments skipped at most on the way to the first scan: past them, judged at its worst.
constexpr int kMostJpegSegments = 4096;
// Bytes read at most on the way (tables, stray bytes, the pieces after each skip).
constexpr uint64_t kMostJpegBytes = 2 * 1024 * 1024;
// Small pieces: after each skipped segment only its next marker is wanted.
constexpr uint64_t kJpegPiece = 256;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct JpegHeaderReading {
  jpeg_source_mgr manager{};
  const PictureHeaderSource* source = nullptr;
  uint64_t at = 0;
  uint64_t bytesRead = 0;
  int segments = 0;
  bool bound = false;       // the walk's bound passed
  bool ended = false;       // the bytes ended: an end of image was given in their place
  bool strayAtEnd = false;  // they ended in stray bytes between segments
  JOCTET piece[kJpegPiece];
};

JpegHeaderReading& Of(j_decompress_ptr info) { return *static_cast<JpegHeaderReading*>(info->client_data); }

void Stop(j_decompress_ptr info) { (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info)); }

void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

// As the library's own sources do, bytes that end are followed by an end of image once, so the
// reader says what it makes of them; asked again, the reading stops.
boolean FillInput(j_decompress_ptr info) {
  JpegHeaderReading& reading = Of(info);
  if (reading.ended) Stop(info);
  if (reading.bytesRead >= kMostJpegBytes) {
    reading.bound = true;
    Stop(info);
  }
  const PictureHeaderSource& source = *reading.source;
  // Within the reach when it is near: a piece across it would read nothing.
  const uint64_t wanted = source.reach > reading.at ? std::min(kJpegPiece, source.reach - reading.at) : kJpegPiece;
  const uint64_t got = source.Some(reading.at, reading.piece, wanted);
  if (got == 0) {
    if (source.pastReach) Stop(info);
    reading.ended = true;
    reading.manager.next_input_byte = kEndOfImage;
    reading.manager.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }
  reading.at += got;
  reading.bytesRead += got;
  reading.manager.next_input_byte = reading.piece;
  reading.manager.bytes_in_buffer = got;
  return TRUE;
}

// A segment's body passed over: the offset moves on, nothing is read.
void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  JpegHeaderReading& reading = Of(info);
  if (++reading.segments > kMostJpegSegments) {
    reading.bound = true;
    Stop(info);
  }
  reading.at += SkipJpegInput(reading.manager, count);
}

// Stray bytes passed over before the end of image given at the bytes' end: they end in them.
void NoteMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_EXTRANEOUS_DATA) {
    JpegHeaderReading& reading = Of(reinterpret_cast<j_decompress_ptr>(info));
    reading.strayAtEnd = reading.strayAtEnd || reading.ended;
  }
}

// The bytes of the whole picture's coefficients as the library lays them out when it keeps them:
// each component's blocks rounded up to its sampling factors, 64 coefficients of two bytes each.
uint64_t CoefficientBytes(const jpeg_decompress_struct& info) {
  uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const auto h = static_cast<uint64_t>(component.h_samp_factor);
    const auto v = static_cast<uint64_t>(component.v_samp_factor);
    bytes += DivUp(component.width_in_blocks, h) * h * DivUp(component.height_in_blocks, v) * v * sizeof(JBLOCK);
  }
  return bytes;
}

// Everything the reading changes lives in `reading` and `info`, made before the jump point.
bool ReadToFirstScan(jpeg_decompress_struct& info, JpegHeaderReading& reading, PictureHeader& header) {
  JpegError error;
  InstallJpegErrors(error, info.err);
  error.manager.emit_message = NoteMessage;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.client_data = &reading;
  info.src = &reading.manager;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  header.width = info.image_width;
  header.height = info.image_height;
  header.progressive = info.progressive_mode != 0;
  // A progressive frame, or a first scan of fewer components than the frame: the reader keeps
  // the whole picture's coefficients.
  header.wholeCoefficients = jpeg_has_multiple_scans(&info) != 0;
  header.coefficientBytes = CoefficientBytes(info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

PictureHeader ReadJpegHeader(const PictureHeaderSource& source) {
  PictureHeader header;
  header.format = PictureFormat::jpeg;
  const auto reading = std::make_unique<JpegHeaderReading>();
  reading->source = &source;
  reading->manager.init_source = StartSource;
  reading->manager.fill_input_buffer = FillInput;
  reading->manager.skip_input_data = SkipInput;
  reading->manager.resync_to_restart = jpeg_resync_to_restart;
  reading->manager.term_source = EndSource;
  jpeg_decompress_struct info{};
  if (ReadToFirstScan(info, *reading, header))
    header.state = PictureHeaderState::found;
  else if (reading->bound || source.pastReach)
    // The frame may still come past the bound.
    header.state = PictureHeaderState::unreached;
  else if (reading->ended && !reading->strayAtEnd)
    header.state = PictureHeaderState::cut;
  else
    header.state = PictureHeaderState::damaged;
  header.headerBytes = source.furthest;
  return header;
}
