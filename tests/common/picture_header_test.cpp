// Picture headers read wherever they lie, judged before any pixel: each format's size, a JPEG's
// frame past any number of segments, a TIFF's directory at its end, and hostile or cut headers
// judged at their worst, never read past their header.
#include "PictureHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& bytes, std::initializer_list<int> values) {
  for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
}

void Segment(Bytes& jpeg, int marker, const Bytes& body) {
  const size_t length = body.size() + 2;
  Append(jpeg, {0xFF, marker, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF)});
  jpeg.insert(jpeg.end(), body.begin(), body.end());
}

// A JPEG's start: its frame (`marker`, three components of the given sampling) and a first scan
// of `scanComponents`, after `padding` comment segments of `paddingBytes` each.
Bytes Jpeg(int marker, int width, int height, int lumaSampling, int scanComponents, int padding = 0,
           size_t paddingBytes = 65533) {
  Bytes jpeg{0xFF, 0xD8};
  for (int k = 0; k < padding; ++k) Segment(jpeg, 0xFE, Bytes(paddingBytes, 'c'));
  Bytes frame;
  Append(frame, {8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3});
  Append(frame, {1, lumaSampling, 0, 2, 0x11, 1, 3, 0x11, 1});
  Segment(jpeg, marker, frame);
  Bytes scan{static_cast<uint8_t>(scanComponents)};
  for (int c = 0; c < scanComponents; ++c) Append(scan, {c + 1, 0});
  Append(scan, {0, 63, 0});
  Segment(jpeg, 0xDA, scan);
  Append(jpeg, {0x12, 0x34, 0xFF, 0xD9});
  return jpeg;
}

Bytes Le(uint64_t value, int count) {
  Bytes bytes;
  for (int k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Bmp(int32_t width, int32_t height) {
  return Concat({Text("BM"), Le(54 + uint64_t(4) * width * std::abs(height), 4), Le(0, 4), Le(54, 4), Le(40, 4),
                 Le(static_cast<uint32_t>(width), 4), Le(static_cast<uint32_t>(height), 4), Le(1, 2), Le(32, 2),
                 Bytes(24, 0)});
}

Bytes Png(uint32_t width, uint32_t height, int depth) {
  Bytes png = Text("\x89PNG\r\n\x1A\n");
  Append(png, {0, 0, 0, 13});
  png.insert(png.end(), {'I', 'H', 'D', 'R'});
  for (uint32_t value : {width, height})
    Append(png, {int(value >> 24), int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)});
  Append(png, {depth, 2, 0, 0, 0, 0, 0, 0, 0});
  return png;
}

// A little-endian TIFF whose first directory lies after `gap` bytes of strips.
Bytes Tiff(uint32_t width, uint32_t height, size_t gap) {
  const uint64_t directory = 8 + gap;
  return Concat({Text("II"), Le(42, 2), Le(directory, 4), Bytes(gap, 0), Le(3, 2),  //
                 Le(254, 2), Le(4, 2), Le(1, 4), Le(0, 4),                          // a subfile type first
                 Le(256, 2), Le(3, 2), Le(1, 4), Le(width, 4),                      // SHORT
                 Le(257, 2), Le(4, 2), Le(1, 4), Le(height, 4), Le(0, 4)});         // LONG
}

Bytes BigTiff(uint32_t width, uint32_t height) {
  return Concat({Text("MM"), Bytes{0, 43, 0, 8, 0, 0}, Bytes{0, 0, 0, 0, 0, 0, 0, 16}, Bytes(7, 0), Bytes{2},  //
                 Bytes{1, 0, 0, 4}, Bytes(7, 0), Bytes{1},
                 Bytes{uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width)}, Bytes(4, 0),
                 Bytes{1, 1, 0, 3}, Bytes(7, 0), Bytes{1}, Bytes{uint8_t(height >> 8), uint8_t(height)}, Bytes(6, 0)});
}

Bytes Webp(const char* chunk, const Bytes& head) {
  return Concat({Text("RIFF"), Le(100, 4), Text("WEBP"), Text(chunk), Le(90, 4), head, Bytes(16, 0)});
}

Bytes FirstBytes(Bytes bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

// Three bytes of no marker right after the start, which the reader passes over.
Bytes AfterStrayBytes(const Bytes& jpeg) {
  Bytes stray{0xFF, 0xD8, 1, 2, 3};
  stray.insert(stray.end(), jpeg.begin() + 2, jpeg.end());
  return stray;
}

struct Case {
  const char* label;
  Bytes bytes;
  PictureFormat format;
  PictureHeaderState state;
  uint32_t width = 0, height = 0;
  bool tooLarge = false;
};

TEST(PictureHeader, ReadsEachFormatWhereverItsHeaderLies) {
  using F = PictureFormat;
  using S = PictureHeaderState;
  const Case cases[] = {
      {"jpeg of one scan", Jpeg(0xC0, 1000, 800, 0x22, 3), F::jpeg, S::found, 1000, 800},
      {"jpeg padded past 320 KiB", Jpeg(0xC2, 1000, 800, 0x22, 1, 5), F::jpeg, S::found, 1000, 800},
      {"jpeg of the largest size", Jpeg(0xC0, 65535, 65535, 0x22, 3), F::jpeg, S::found, 65535, 65535},
      {"progressive jpeg past the bound", Jpeg(0xC2, 12000, 12000, 0x11, 1), F::jpeg, S::found, 12000, 12000, true},
      {"jpeg frame past the walk's bound", Jpeg(0xC0, 100, 100, 0x11, 3, 5000, 1), F::jpeg, S::unreached, 0, 0, true},
      // The reader judges whether bytes that end early are a file's start.
      {"jpeg cut before its frame", Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0x10}, F::jpeg, S::cut},
      {"jpeg ending before any frame", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, F::jpeg, S::damaged},
      {"jpeg ending in stray bytes", Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0, 3, 'c', 1, 2, 3}, F::jpeg, S::damaged},
      {"jpeg of stray bytes before its frame", AfterStrayBytes(Jpeg(0xC0, 9, 7, 0x11, 3)), F::jpeg, S::found, 9, 7},
      {"png of 8 bits", Png(100000, 100000, 8), F::png, S::found, 100000, 100000},
      {"png of 16 bits", Png(10000, 10000, 16), F::png, S::found, 10000, 10000, true},
      {"png cut in its first chunk", FirstBytes(Png(10, 10, 8), 20), F::png, S::cut},
      {"bmp claiming 60000 x 60000", Bmp(60000, 60000), F::bmp, S::found, 60000, 60000, true},
      {"bmp stored top row first", Bmp(640, -480), F::bmp, S::found, 640, 480},
      {"gif", Concat({Text("GIF89a"), Le(320, 2), Le(200, 2), Bytes(3, 0)}), F::gif, S::found, 320, 200},
      {"tiff with its directory at its end", Tiff(3000, 2000, 1 << 20), F::tiff, S::found, 3000, 2000},
      {"tiff past the bound", Tiff(20000, 20000, 16), F::tiff, S::found, 20000, 20000, true},
      {"big tiff", BigTiff(1024, 768), F::tiff, S::found, 1024, 768},
      {"webp extended", Webp("VP8X", Concat({Le(0, 4), Le(639, 3), Le(479, 3)})), F::webp, S::found, 640, 480},
      {"webp lossless", Webp("VP8L", Concat({Bytes{0x2F}, Le(319 | (199u << 14), 4)})), F::webp, S::found, 320, 200},
      {"webp lossy", Webp("VP8 ", Concat({Bytes{0, 0, 0, 0x9D, 0x01, 0x2A}, Le(800, 2), Le(600, 2)})), F::webp,
       S::found, 800, 600},
      {"ppm with a comment", Text("P6\n# made here\n 640 480\n255\n"), F::pnm, S::found, 640, 480},
      {"no picture", Text("nothing to see"), F::unknown, S::unknown},
  };
  for (const Case& c : cases) {
    const PictureHeader header = ReadPictureHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(header.format, c.format) << c.label;
    EXPECT_EQ(header.state, c.state) << c.label;
    EXPECT_EQ(header.width, c.width) << c.label;
    EXPECT_EQ(header.height, c.height) << c.label;
    EXPECT_EQ(PictureTooLargeToShow(header), c.tooLarge) << c.label;
    EXPECT_LE(header.headerBytes, c.bytes.size()) << c.label;
  }
}

// The reader keeps the whole picture's coefficients for a progressive frame, or a first scan of
// fewer components than the frame; their bytes follow the components' sampling.
TEST(PictureHeader, JpegCoefficientsFollowScansAndSampling) {
  const Bytes subsampled = Jpeg(0xC0, 1000, 800, 0x22, 3);
  const PictureHeader interleaved = ReadPictureHeader(subsampled.data(), subsampled.size());
  EXPECT_FALSE(interleaved.wholeCoefficients);
  // Luma 126 x 100 blocks, each chroma 63 x 50; 128 bytes a block.
  EXPECT_EQ(interleaved.coefficientBytes, (126u * 100 + 2 * 63 * 50) * 128);
  const Bytes single = Jpeg(0xC0, 1000, 800, 0x11, 1);
  EXPECT_TRUE(ReadPictureHeader(single.data(), single.size()).wholeCoefficients);
  const Bytes progressive = Jpeg(0xC2, 1000, 800, 0x11, 3);
  const PictureHeader header = ReadPictureHeader(progressive.data(), progressive.size());
  EXPECT_TRUE(header.progressive && header.wholeCoefficients);
  EXPECT_EQ(header.coefficientBytes, 3u * 125 * 100 * 128);
  EXPECT_EQ(LeastPictureDecodeBytes(header), 125u * 100 * 4 + header.coefficientBytes);
}

// A 4 KiB header claiming 60000 x 60000 on a file of 600 MB: judged from its first bytes only.
TEST(PictureHeader, AHostileHeaderCostsItsHeaderOnly) {
  Bytes start = Bmp(60000, 60000);
  start.resize(4096);
  uint64_t read = 0;
  const PictureHeader header = ReadPictureHeader(
      [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
        read += length;
        for (uint64_t k = 0; k < length; ++k) into[k] = offset + k < start.size() ? start[offset + k] : 0;
        return length;
      },
      637534208);
  EXPECT_TRUE(PictureTooLargeToShow(header));
  EXPECT_LE(read, 64u);
  EXPECT_LE(header.headerBytes, 64u);
}

// A header past the bytes a reader may reach is judged at its worst, never read.
TEST(PictureHeader, AHeaderPastTheReachIsJudgedAtItsWorst) {
  const Bytes tiff = Tiff(3000, 2000, 1 << 20);
  uint64_t furthest = 0;
  const PictureHeader header = ReadPictureHeader(
      [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
        furthest = std::max(furthest, offset + length);
        std::copy_n(tiff.begin() + static_cast<ptrdiff_t>(offset), length, into);
        return length;
      },
      tiff.size(), 4096);
  EXPECT_EQ(header.state, PictureHeaderState::unreached);
  EXPECT_TRUE(PictureTooLargeToShow(header));
  EXPECT_LE(furthest, 4096u);
}

}  // namespace

// Sides whose product passes 64 bits wrap to a small cost unless the count saturates: such a
// header is too large, never a small picture.
TEST(PictureHeader, SidesWhoseCostPasses64BitsAreTooLarge) {
  const struct {
    const char* label;
    Bytes bytes;
  } cases[] = {
      {"pnm of 2^31 a side", Text("P6 2147483648 2147483648 255\n")},
      {"16-bit png whose cost wraps to half a megabyte", Png(2147437309, 1073764994, 16)},
  };
  for (const auto& c : cases) {
    const PictureHeader header = ReadPictureHeader(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(header.state, PictureHeaderState::found) << c.label;
    EXPECT_TRUE(PictureTooLargeToShow(header)) << c.label;
    EXPECT_EQ(PictureDecodeBytes(header, 100, 70), std::numeric_limits<uint64_t>::max()) << c.label;
  }
}
