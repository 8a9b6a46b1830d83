// A progressive JPEG read at an eighth from its DC coefficients draws what libjpeg draws at that
// scale (the same pixels where it too reads the DC alone, chroma close where it widens sampled
// chroma from a few AC coefficients), whatever its scans, restarts and sampling; and damaged or
// cut bytes end as a picture or a refusal, never a read out of bounds.
#include "FittedDecoders.h"
#include "JpegDcRows.h"
#include "JpegErrors.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace NSImageExpansion;
using Bytes = std::vector<uint8_t>;

enum class Sampling { full, half, quarter, grey };

struct Case {
  const char* label;
  uint32_t width, height;
  Sampling sampling;
  int restartRows = 0;
  // DC in scans of one component each, in three bits of successive approximation.
  bool ownDcScans = false;
  // The file cut to this share of its bytes (as found files often end): 1 for whole.
  double kept = 1;
};

// Gradients with edges and a little grain, so that the blocks' means differ.
void Fill(std::vector<uint8_t>& row, uint32_t width, uint32_t y, int components) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t grain = (x * 7919u + y * 104729u) % 23u;
    const uint8_t red = static_cast<uint8_t>((x * 255 / width) ^ ((y / 37) % 2 ? 0x40 : 0));
    const uint8_t green = static_cast<uint8_t>(y * 255 / 1000 + grain);
    const uint8_t blue = static_cast<uint8_t>(((x / 13 + y / 11) % 5) * 50 + grain);
    if (components == 1) {
      row[x] = static_cast<uint8_t>((red + green + blue) / 3);
    } else {
      row[x * 3] = red, row[x * 3 + 1] = green, row[x * 3 + 2] = blue;
    }
  }
}

Bytes WriteProgressive(const Case& c) {
  jpeg_compress_struct info{};
  JpegError error;
  InstallJpegErrors(error, info.err);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  const int components = c.sampling == Sampling::grey ? 1 : 3;
  info.image_width = c.width;
  info.image_height = c.height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  if (components == 3) {
    info.comp_info[0].h_samp_factor = c.sampling == Sampling::full ? 1 : 2;
    info.comp_info[0].v_samp_factor = c.sampling == Sampling::quarter ? 2 : 1;
  }
  info.restart_in_rows = c.restartRows;
  jpeg_simple_progression(&info);
  std::vector<jpeg_scan_info> scans;
  if (c.ownDcScans) {
    for (int k = 0; k < components; ++k) scans.push_back({1, {k}, 0, 0, 0, 2});
    scans.push_back({1, {0}, 1, 63, 0, 0});
    for (int bit = 1; bit >= 0; --bit) {
      for (int k = 0; k < components; ++k) scans.push_back({1, {k}, 0, 0, bit + 1, bit});
    }
    for (int k = 1; k < components; ++k) scans.push_back({1, {k}, 1, 63, 0, 0});
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t{c.width} * components);
  while (info.next_scanline < info.image_height) {
    Fill(row, c.width, info.next_scanline, components);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// libjpeg's own picture at an eighth of the sides; `smoothed`: blocks of a picture whose scans did
// not all come smoothed with their neighbours', as libjpeg does by default.
NSBitmapImage LibjpegEighth(const Bytes& jpeg, bool smoothed = true) {
  jpeg_decompress_struct info{};
  JpegError error;
  InstallJpegErrors(error, info.err);
  NSBitmapImage image;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  info.scale_num = 1;
  info.scale_denom = 8;
  info.do_block_smoothing = smoothed ? TRUE : FALSE;
  jpeg_start_decompress(&info);
  image.width = info.output_width;
  image.height = info.output_height;
  image.rgba.resize(size_t{image.width} * image.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &image.rgba[size_t{info.output_scanline} * image.width * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

bool DecodeAtEighth(const Bytes& jpeg, uint32_t width, uint32_t height, NSBitmapImage& image) {
  BytesSource source(jpeg.data(), jpeg.size());
  const FitRoom room{(width + 7) / 8, (height + 7) / 8, kMaxFittedPixels, true};
  return DecodeJpegToFit(source, room, image);
}

// The DC reader's own picture at an eighth, not the decoder's, which would turn to libjpeg had it
// refused the picture.
bool DcRowsAtEighth(const Bytes& jpeg, uint32_t width, uint32_t height, NSBitmapImage& image) {
  BytesSource source(jpeg.data(), jpeg.size());
  const uint32_t eighthWidth = (width + 7) / 8, eighthHeight = (height + 7) / 8;
  RowScaler scaler(eighthWidth, eighthHeight, eighthWidth, eighthHeight);
  if (!ReadJpegDcRows(source, eighthWidth, eighthHeight, scaler)) return false;
  image = scaler.Take();
  return true;
}

TEST(JpegDcRows, DrawsWhatLibjpegDrawsAtAnEighth) {
  const Case cases[] = {
      {"4:4:4", 1203, 805, Sampling::full},
      {"grey", 640, 480, Sampling::grey},
      {"4:4:4 with restarts", 999, 333, Sampling::full, 1},
      {"4:4:4 in scans of one component", 777, 555, Sampling::full, 0, true},
      {"4:4:4 in scans of one component with restarts", 777, 555, Sampling::full, 2, true},
      {"4:4:4 cut in its first scan", 1203, 805, Sampling::full, 0, false, 0.03},
      {"4:4:4 cut before its DC's last bit", 1203, 805, Sampling::full, 0, false, 0.5},
      {"grey cut in its first scan with restarts", 640, 480, Sampling::grey, 1, false, 0.04},
      {"4:4:4 in scans of one component cut in a refinement", 777, 555, Sampling::full, 0, true, 0.12},
      {"4:2:0", 1203, 805, Sampling::quarter},
      {"4:2:2 with restarts", 1001, 401, Sampling::half, 1},
      {"4:2:0 in scans of one component", 650, 490, Sampling::quarter, 0, true},
  };
  for (const Case& c : cases) {
    Bytes jpeg = WriteProgressive(c);
    ASSERT_FALSE(jpeg.empty()) << c.label;
    jpeg.resize(static_cast<size_t>(static_cast<double>(jpeg.size()) * c.kept));
    // A cut picture is drawn as libjpeg draws it unsmoothed.
    const NSBitmapImage expected = LibjpegEighth(jpeg, c.kept == 1);
    NSBitmapImage drawn;
    ASSERT_TRUE(DcRowsAtEighth(jpeg, c.width, c.height, drawn)) << c.label;
    ASSERT_EQ(drawn.width, expected.width) << c.label;
    ASSERT_EQ(drawn.height, expected.height) << c.label;
    ASSERT_EQ(drawn.rgba.size(), expected.rgba.size()) << c.label;
    if (c.sampling == Sampling::full || c.sampling == Sampling::grey) {
      EXPECT_EQ(drawn.rgba, expected.rgba) << c.label;
      continue;
    }
    // Chroma is repeated over the pixels of its block, where libjpeg widens it from its first AC
    // coefficients: over each chroma block's pixels the two agree.
    const uint32_t across = c.sampling == Sampling::quarter || c.sampling == Sampling::half ? 2 : 1;
    const uint32_t down = c.sampling == Sampling::quarter ? 2 : 1;
    int most = 0;
    for (uint32_t y = 0; y + down <= drawn.height; y += down) {
      for (uint32_t x = 0; x + across <= drawn.width; x += across) {
        for (size_t channel = 0; channel < 3; ++channel) {
          int ours = 0, theirs = 0;
          for (uint32_t dy = 0; dy < down; ++dy) {
            for (uint32_t dx = 0; dx < across; ++dx) {
              const size_t at = (size_t{y + dy} * drawn.width + x + dx) * 4 + channel;
              ours += drawn.rgba[at], theirs += expected.rgba[at];
            }
          }
          most = std::max(most, std::abs(ours - theirs) / static_cast<int>(across * down));
        }
      }
    }
    EXPECT_LE(most, 12) << c.label;
  }
}

// Every cut of the bytes, and bytes flipped through the header and the scans: a picture, or a
// refusal; the sanitizer sees every read.
TEST(JpegDcRows, CutOrDamagedBytesAreBounded) {
  const Case c{"4:2:0 with restarts", 200, 120, Sampling::quarter, 1, true};
  const Bytes jpeg = WriteProgressive(c);
  ASSERT_FALSE(jpeg.empty());
  NSBitmapImage drawn;
  for (size_t cut = 0; cut < jpeg.size(); cut += 7) {
    const Bytes part(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
    DecodeAtEighth(part, c.width, c.height, drawn);
  }
  for (size_t at = 2; at < jpeg.size(); at += 3) {
    for (const uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(jpeg[at] ^ 0x5A)}) {
      Bytes damaged = jpeg;
      damaged[at] = value;
      if (DecodeAtEighth(damaged, c.width, c.height, drawn)) {
        EXPECT_EQ(drawn.rgba.size(), size_t{drawn.width} * drawn.height * 4);
      }
    }
  }
}

}  // namespace
