/*
 * Writes big test pictures to disk, and reads or resets a process's memory figures through /proc.
 * The public writers only choose settings for three shared routines: the JPEG and PNG ones draw
 * each row with FillRow and hand it to libjpeg or libpng, while the BMP one writes a header and
 * leaves the pixels to the file system. A library error jumps back into the routine that was
 * writing, which frees the library's state and returns false. A writer that fails part way leaves
 * the file it began.
 */
#include "LargePictures.h"

#include "ProcText.h"
#include "TestPictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// Closes the file on every return, the one after a library error included. The result of fclose is
// dropped, so the writers call fflush themselves to learn whether the last bytes went out.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A smooth pattern, cheap to make; with `grainBits`, that many bits of noise over it, so that a
// JPEG is about as large as a photograph of its size (4), or as one of a grainy picture (8).
void FillRow(std::vector<uint8_t>& row, uint32_t width, uint32_t y, int grainBits) {
  // Seeded from y alone, so a row comes out the same whatever was drawn before it.
  uint32_t noise = y * 2654435761u + 1;
  for (uint32_t x = 0; x < width; ++x) {
    noise = noise * 1664525u + 1013904223u;
    // Takes the generator's top bits, the low ones being less random: 4 bits give 0 to 15. With
    // none asked the shift would be by 32, undefined for a 32-bit value.
    const int jitter = grainBits > 0 ? static_cast<int>(noise >> (32 - grainBits)) : 0;
    // The casts wrap at 256: x = 4000 with a jitter of 10 gives 260, stored as 4.
    row[x * 3] = static_cast<uint8_t>(x / 16 + jitter);
    row[x * 3 + 1] = static_cast<uint8_t>(y / 16 + jitter);
    row[x * 3 + 2] = static_cast<uint8_t>((x + y) / 32 + jitter);
  }
}

// `manager` must stay the first member: libjpeg holds a pointer to it alone, which JpegFailed
// casts back to the whole.
struct JpegFailure {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// The library's default handler ends the process, and a replacement must not return to it; hence
// the jump.
void JpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

// With `paddingSegments` comment segments of the largest size before the frame header.
struct JpegKind {
  int quality = 75;
  int grainBits = 4;
  bool progressive = false;
  int paddingSegments = 0;
  // Chroma at the luma's resolution (4:4:4), not halved both ways.
  bool fullChroma = false;
};

bool WriteJpeg(const std::string& path, uint32_t width, uint32_t height, const JpegKind& kind) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  // The vectors are made before setjmp, so a jump back skips no destructor.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 for the text.
  const std::vector<JOCTET> comment(65533, 'c');
  jpeg_compress_struct info{};
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegFailed;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.get());
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs the colour space set above, and resets quality, sampling and scans, so those are set
  // after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kind.quality, TRUE);
  // The defaults sample luma 2 x 2 against 1 x 1 for chroma; lowering luma to 1 x 1 evens them.
  if (kind.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (kind.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Markers may be written only between the start and the first row. The frame header goes out
  // with that row, so these land before it: five take 5 x 65537 = 327685 bytes.
  for (int k = 0; k < kind.paddingSegments; ++k)
    jpeg_write_marker(&info, JPEG_COM, comment.data(), static_cast<unsigned>(comment.size()));
  while (info.next_scanline < height) {
    FillRow(row, width, info.next_scanline, kind.grainBits);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fflush(file.get()) == 0;
}

}  // namespace

bool WriteLargeJpeg(const std::string& path, uint32_t width, uint32_t height) {
  return WriteJpeg(path, width, height, {});
}

bool WriteDenseJpeg(const std::string& path, uint32_t width, uint32_t height) {
  return WriteJpeg(path, width, height, {.quality = 95, .grainBits = 8});
}

bool WriteProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height) {
  return WriteJpeg(path, width, height, {.progressive = true});
}

bool WriteProgressiveJpeg444(const std::string& path, uint32_t width, uint32_t height) {
  return WriteJpeg(path, width, height, {.progressive = true, .fullChroma = true});
}

bool WritePaddedProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height) {
  return WriteJpeg(path, width, height, {.progressive = true, .paddingSegments = 5});
}

namespace {

// Rows of `depth` bits a channel, made by FillRow (16-bit samples big-endian, low bytes varying).
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int depth, int level) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Null when either creation failed; the write struct is released if it was made.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // Empty at 8 bits, so the widening loop below then does nothing.
  std::vector<uint8_t> wide(depth == 16 ? row.size() * 2 : 0);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, width, height, depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    FillRow(row, width, y, 0);
    // PNG stores the high byte first. The low byte is k + y modulo 256: sample 300 of row 10 gets
    // 54.
    for (size_t k = 0; k < wide.size() / 2; ++k) wide[k * 2] = row[k], wide[k * 2 + 1] = static_cast<uint8_t>(k + y);
    png_write_row(png, depth == 16 ? wide.data() : row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
}

}  // namespace

bool WriteLargePng(const std::string& path, uint32_t width, uint32_t height) {
  return WritePng(path, width, height, 8, 1);
}

bool WriteLargePng16(const std::string& path, uint32_t width, uint32_t height) {
  return WritePng(path, width, height, 16, 0);
}

namespace {

// The header of BmpHeader, its pixels of `bits` (24 or 32) a pixel in rows of whole words, and a
// hole of zeros after it.
bool WriteSparseBmpOf(const std::string& path, uint32_t width, uint32_t height, uint16_t bits) {
  // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const uint64_t row = (uint64_t{width} * bits / 8 + 3) / 4 * 4;
  const uint64_t total = 54 + row * height;
  // The header's size field has 32 bits, so 32768 x 32768 at 32 bits is already refused.
  if (total > UINT32_MAX) return false;
  std::vector<uint8_t> header = BmpHeader(width, height);
  for (size_t i = 0; i < 4; ++i) {
    header[2 + i] = static_cast<uint8_t>(total >> (8 * i));
    header[34 + i] = static_cast<uint8_t>((total - 54) >> (8 * i));
  }
  header[28] = static_cast<uint8_t>(bits);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Growing the file past its header makes the hole, which reads as zeros.
  const bool written = ::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
                       ::ftruncate(fd, static_cast<off_t>(total)) == 0;
  // Closing comes first in the condition, so the descriptor is released even when the write
  // failed.
  return ::close(fd) == 0 && written;
}

}  // namespace

bool WriteSparseBmp(const std::string& path, uint32_t width, uint32_t height) {
  return WriteSparseBmpOf(path, width, height, 32);
}

bool WriteSparseBmp24(const std::string& path, uint32_t width, uint32_t height) {
  return WriteSparseBmpOf(path, width, height, 24);
}

int64_t ProcessStatusKiB(pid_t pid, const char* field) {
  const std::optional<std::string> value = ProcStatusField("/proc/" + std::to_string(pid) + "/status", field);
  // strtoll stops after the digits, so a unit behind them is ignored.
  return value ? std::strtoll(value->c_str(), nullptr, 10) : -1;
}

bool ResetPeakResident(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  // Flushed here so that a refusal by the kernel shows in the state returned, not unseen in the
  // destructor.
  clear.flush();
  return static_cast<bool>(clear);
}
