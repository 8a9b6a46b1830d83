// Picture headers read wherever they lie, judged before any pixel: each format's size, a JPEG's
// frame past any number of segments, a TIFF's directory at its end, and hostile or cut headers
// judged at their worst, never read past their header.
#include "FittedDecoders.h"
#include "PictureHeader.h"
#include "PngCrc.h"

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

void AppendBe(Bytes& bytes, uint32_t value) {
  Append(bytes, {int(value >> 24), int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)});
}

// A PNG's signature and IHDR of an RGB picture; `crcDelta` damages the IHDR's CRC.
Bytes Png(uint32_t width, uint32_t height, int depth, int interlace = 0, uint32_t crcDelta = 0) {
  Bytes png = Text("\x89PNG\r\n\x1A\n");
  Append(png, {0, 0, 0, 13});
  png.insert(png.end(), {'I', 'H', 'D', 'R'});
  AppendBe(png, width);
  AppendBe(png, height);
  Append(png, {depth, 2, 0, 0, interlace});
  AppendBe(png, PngCrc(&png[12], png.size() - 12) + crcDelta);
  return png;
}

struct TiffShape {
  size_t gap = 16;         // bytes of strips before the directory
  int sideType = 4;        // SHORT 3, LONG 4, SLONG 9
  int bits = 8;            // a sample
  int sampleFormat = 1;    // unsigned 1, float 3
  int paddingEntries = 0;  // private entries before the size's
  bool big = false;
};

// A TIFF of one grey strip whose first directory lies after its strip, as libtiff writes them.
Bytes Tiff(uint32_t width, uint32_t height, TiffShape shape = {}) {
  const int valueBytes = shape.big ? 8 : 4;
  const auto entry = [&](int tag, int type, uint64_t value) {
    const int typeBytes = type == 3 ? 2 : type == 16 ? 8 : 4;
    Bytes held = Le(value, typeBytes);
    held.resize(static_cast<size_t>(valueBytes), 0);
    return Concat({Le(static_cast<uint64_t>(tag), 2), Le(static_cast<uint64_t>(type), 2), Le(1, valueBytes), held});
  };
  Bytes entries;
  for (int k = 0; k < shape.paddingEntries; ++k) entries = Concat({entries, entry(60000 + k, 3, 1)});
  const uint64_t first = shape.big ? 16 : 8;
  for (const Bytes& e : {entry(256, shape.sideType, width), entry(257, shape.sideType, height),
                         entry(258, 3, static_cast<uint64_t>(shape.bits)), entry(259, 3, 1), entry(262, 3, 1),
                         entry(273, 4, first), entry(277, 3, 1), entry(278, 4, height), entry(279, 4, shape.gap),
                         entry(339, 3, static_cast<uint64_t>(shape.sampleFormat))})
    entries = Concat({entries, e});
  const uint64_t count = static_cast<uint64_t>(shape.paddingEntries) + 10;
  const uint64_t directory = first + shape.gap;
  const Bytes start = shape.big ? Concat({Text("II"), Le(43, 2), Le(8, 2), Le(0, 2), Le(directory, 8)})
                                : Concat({Text("II"), Le(42, 2), Le(directory, 4)});
  return Concat({start, Bytes(shape.gap, 0), Le(count, shape.big ? 8 : 2), entries, Le(0, valueBytes)});
}

Bytes Gif(uint32_t screenWidth, uint32_t screenHeight, uint32_t frameWidth, uint32_t frameHeight) {
  return Concat({Text("GIF89a"), Le(screenWidth, 2), Le(screenHeight, 2), Bytes{0, 0, 0},  // no palette
                 Bytes{0x21, 0xF9, 4, 0, 0, 0, 0, 0},                                      // a control extension
                 Bytes{0x2C}, Le(0, 2), Le(0, 2), Le(frameWidth, 2), Le(frameHeight, 2), Bytes{0},
                 Bytes{2, 2, 0x4C, 0x01, 0}, Bytes{0x3B}});
}

// A WebP of one chunk, its sizes as the RIFF container has them.
Bytes Webp(const char* chunk, const Bytes& data) {
  return Concat({Text("RIFF"), Le(4 + 8 + data.size(), 4), Text("WEBP"), Text(chunk), Le(data.size(), 4), data});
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
      {"jpeg of the largest size", Jpeg(0xC0, 65500, 65500, 0x22, 3), F::jpeg, S::found, 65500, 65500},
      // libjpeg, which decodes it, takes no side past 65500.
      {"jpeg past the largest size", Jpeg(0xC0, 65535, 65535, 0x22, 3), F::jpeg, S::damaged},
      {"progressive jpeg past the bound", Jpeg(0xC2, 12000, 12000, 0x11, 1), F::jpeg, S::found, 12000, 12000, true},
      {"jpeg frame past the walk's bound", Jpeg(0xC0, 100, 100, 0x11, 3, 5000, 1), F::jpeg, S::unreached, 0, 0, true},
      // The reader judges whether bytes that end early are a file's start.
      {"jpeg cut before its frame", Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0x10}, F::jpeg, S::cut},
      {"jpeg ending before any frame", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, F::jpeg, S::damaged},
      {"jpeg ending in stray bytes", Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0, 3, 'c', 1, 2, 3}, F::jpeg, S::damaged},
      {"jpeg of stray bytes before its frame", AfterStrayBytes(Jpeg(0xC0, 9, 7, 0x11, 3)), F::jpeg, S::found, 9, 7},
      // Every decode reads at most the pixel bound, in rows too: its time is bounded.
      {"png of 8 bits past the pixel bound", Png(40000, 40000, 8), F::png, S::found, 40000, 40000, true},
      {"png of 8 bits", Png(10000, 10000, 8), F::png, S::found, 10000, 10000},
      // Read in rows, a 16-bit PNG costs its rows, not its pixels.
      {"png of 16 bits read in rows", Png(10000, 10000, 16), F::png, S::found, 10000, 10000},
      {"png cut in its first chunk", FirstBytes(Png(10, 10, 8), 20), F::png, S::cut},
      // Interlaced, it is held whole at about 8 bytes a pixel.
      {"interlaced png past the bound", Png(8000, 8000, 8, 1), F::png, S::found, 8000, 8000, true},
      {"png whose header's CRC is wrong", Png(10, 10, 8, 0, 1), F::png, S::damaged},
      {"png of a depth RGB has not", Png(10, 10, 4), F::png, S::damaged},
      {"png of width 0", Png(0, 10, 8), F::png, S::damaged},
      {"bmp claiming 60000 x 60000", Bmp(60000, 60000), F::bmp, S::found, 60000, 60000, true},
      {"bmp stored top row first", Bmp(640, -480), F::bmp, S::found, 640, 480},
      {"bmp of width 0", Bmp(0, 100), F::bmp, S::damaged},
      {"bmp of a negative width", Bmp(-5, 100), F::bmp, S::damaged},
      {"gif", Gif(320, 200, 320, 200), F::gif, S::found, 320, 200},
      // A frame larger than its screen is decoded at its own size.
      {"gif of a large frame in a small screen", Gif(1, 1, 65535, 65535), F::gif, S::found, 65535, 65535, true},
      {"gif of a 0 x 0 screen", Gif(0, 0, 32, 16), F::gif, S::found, 32, 16},
      {"gif cut before its frame", FirstBytes(Gif(320, 200, 320, 200), 20), F::gif, S::cut},
      {"tiff with its directory at its end", Tiff(3000, 2000, {.gap = 6000000}), F::tiff, S::found, 3000, 2000},
      {"tiff of sides typed SLONG", Tiff(640, 480, {.sideType = 9}), F::tiff, S::found, 640, 480},
      // libtiff, which decodes it, takes no directory of more than 4096 entries.
      {"tiff of sides after 4096 entries", Tiff(640, 480, {.paddingEntries = 4100}), F::tiff, S::damaged},
      {"tiff past the bound", Tiff(20000, 20000), F::tiff, S::found, 20000, 20000, true},
      // Read in rows from its samples, as any TIFF of 36 MP: within the bound.
      {"float tiff", Tiff(6000, 6000, {.bits = 32, .sampleFormat = 3}), F::tiff, S::found, 6000, 6000},
      {"big tiff", Tiff(1024, 768, {.big = true}), F::tiff, S::found, 1024, 768},
      {"webp extended", Webp("VP8X", Concat({Le(0, 4), Le(639, 3), Le(479, 3)})), F::webp, S::found, 640, 480},
      {"webp lossless", Webp("VP8L", Concat({Bytes{0x2F}, Le(319 | (199u << 14), 4), Bytes(16, 0)})), F::webp, S::found,
       320, 200},
      // A key frame, shown, its first partition empty.
      {"webp lossy", Webp("VP8 ", Concat({Bytes{0x10, 0, 0, 0x9D, 0x01, 0x2A}, Le(800, 2), Le(600, 2), Bytes(16, 0)})),
       F::webp, S::found, 800, 600},
      {"webp cut in its frame header", FirstBytes(Webp("VP8L", Concat({Bytes{0x2F}, Le(319, 4)})), 22), F::webp,
       S::cut},
      // libwebp, which decodes it, takes no chunk larger than the RIFF container holding it.
      {"webp whose chunk passes its container",
       Concat({Text("RIFF"), Le(20, 4), Text("WEBP"), Text("VP8L"), Le(90, 4), Bytes{0x2F}, Le(319, 4)}), F::webp,
       S::damaged},
      {"ppm with a comment", Text("P6\n# made here\n 640 480\n255\n"), F::pnm, S::found, 640, 480},
      {"ppm with a comment of 300 bytes", Text("P6\n#" + std::string(300, 'c') + "\n640 480\n255\n"), F::pnm, S::found,
       640, 480},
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
  for (Bytes start : {Bmp(60000, 60000), Png(60000, 60000, 8)}) {
    start.resize(4096);
    uint64_t read = 0;
    const PictureHeader header = ReadPictureHeader(
        [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
          read += length;
          for (uint64_t k = 0; k < length; ++k) into[k] = offset + k < start.size() ? start[offset + k] : 0;
          return length;
        },
        637534208);
    EXPECT_EQ(header.state, PictureHeaderState::found);
    EXPECT_TRUE(PictureTooLargeToShow(header));
    EXPECT_LE(read, 64u);
    EXPECT_LE(header.headerBytes, 64u);
  }
}

struct BmpShape {
  uint32_t info = 40;
  int32_t width = 4;
  int32_t height = 2;
  uint16_t bits = 24;
  uint32_t compression = 0;
};

// A whole BMP: its headers, masks after a 40-byte header for bit fields, a palette as large as its
// bits index, and rows of zeros (a run-length picture's end of bitmap).
Bytes BmpOf(const BmpShape& shape) {
  const bool core = shape.info == 12;
  Bytes info = core ? Concat({Le(12, 4), Le(static_cast<uint32_t>(shape.width), 2),
                              Le(static_cast<uint32_t>(shape.height), 2), Le(1, 2), Le(shape.bits, 2)})
                    : Concat({Le(shape.info, 4), Le(static_cast<uint32_t>(shape.width), 4),
                              Le(static_cast<uint32_t>(shape.height), 4), Le(1, 2), Le(shape.bits, 2),
                              Le(shape.compression, 4), Bytes(20, 0)});
  if (shape.info > info.size()) info.resize(shape.info, 0);
  const Bytes masks =
      shape.compression == 3 && shape.info == 40 ? Concat({Le(0xF800, 4), Le(0x07E0, 4), Le(0x001F, 4)}) : Bytes{};
  const Bytes palette(shape.bits <= 8 ? (size_t{1} << shape.bits) * (core ? 3 : 4) : 0, 0);
  const uint64_t stride = (uint64_t(std::max(shape.width, 0)) * shape.bits + 31) / 32 * 4;
  const Bytes pixels = shape.compression == 1 || shape.compression == 2
                           ? Bytes{0, 1}
                           : Bytes(stride * uint64_t(std::abs(shape.height)), 0);
  const uint64_t pixelsAt = 14 + info.size() + masks.size() + palette.size();
  return Concat({Text("BM"), Le(pixelsAt + pixels.size(), 4), Le(0, 4), Le(pixelsAt, 4), info, masks, palette, pixels});
}

Bytes WithInfoBytes(Bytes bmp, uint32_t info) {
  for (int k = 0; k < 4; ++k) bmp[14 + k] = static_cast<uint8_t>(info >> (8 * k));
  return bmp;
}

// The judgement is the decoder's own header reading: what it refuses is no picture, what it draws
// is found in rows, run-length pixels are found for the image reader, and the judgement reads only
// the fields it takes.
TEST(PictureHeader, ABmpIsJudgedAsItsDecoderReadsIt) {
  using S = PictureHeaderState;
  struct BmpCase {
    const char* label;
    Bytes bytes;
    PictureHeaderState state;
    bool rows;
    uint64_t headerBytes;
  };
  const BmpCase cases[] = {
      {"24 bits", BmpOf({}), S::found, true, 34},
      {"8 bits under a core header", BmpOf({.info = 12, .bits = 8}), S::found, true, 26},
      {"4 bits of a palette", BmpOf({.bits = 4}), S::found, true, 50},
      {"16 bits of masks after the header", BmpOf({.bits = 16, .compression = 3}), S::found, true, 66},
      {"32 bits under a header with an alpha mask", BmpOf({.info = 108, .bits = 32}), S::found, true, 70},
      {"run-length 8 bits", BmpOf({.bits = 8, .compression = 1}), S::found, false, 34},
      {"run-length 4 bits stored top row first", BmpOf({.height = -2, .bits = 4, .compression = 2}), S::found, false,
       34},
      // Qt's reader takes run-length pixels of their own depth only.
      {"run-length 8 at 24 bits", BmpOf({.compression = 1}), S::damaged, false, 34},
      {"embedded JPEG data", BmpOf({.compression = 4}), S::damaged, false, 34},
      {"bits no reader takes", BmpOf({.bits = 2}), S::damaged, false, 34},
      {"height 0", BmpOf({.height = 0}), S::damaged, false, 34},
      {"an information header of 20 bytes", WithInfoBytes(BmpOf({}), 20), S::damaged, false, 18},
      {"cut in its masks", FirstBytes(BmpOf({.bits = 16, .compression = 3}), 60), S::cut, false, 60},
  };
  for (const BmpCase& c : cases) {
    const PictureHeader header = ReadPictureHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(header.format, PictureFormat::bmp) << c.label;
    EXPECT_EQ(header.state, c.state) << c.label;
    EXPECT_EQ(header.rows, c.rows) << c.label;
    EXPECT_EQ(header.headerBytes, c.headerBytes) << c.label;
    BytesSource source(c.bytes.data(), c.bytes.size());
    NSBitmapImage image;
    EXPECT_EQ(NSImageExpansion::DecodeBmpToFit(source, {}, image), c.state == S::found && c.rows) << c.label;
  }
}

// A JPEG of ever more segments of 64 KiB claiming 300 MB: the walk stops at its bound, having read
// a few bytes of each segment, never their bodies.
TEST(PictureHeader, AJpegWalkReadsBoundedBytes) {
  constexpr uint64_t kSegment = 65537;
  uint64_t read = 0;
  const PictureHeader header = ReadPictureHeader(
      [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
        read += length;
        for (uint64_t k = 0; k < length; ++k) {
          const uint64_t at = offset + k;
          const uint64_t inSegment = (at - 2) % kSegment;
          into[k] = at < 2 ? (at == 0 ? 0xFF : 0xD8) : inSegment == 1 ? 0xFE : inSegment < 4 ? 0xFF : 'c';
        }
        return length;
      },
      2 + 5000 * kSegment);
  EXPECT_EQ(header.state, PictureHeaderState::unreached);
  EXPECT_TRUE(PictureTooLargeToShow(header));
  EXPECT_LE(read, 2u * 1024 * 1024);
}

// A header past the bytes a reader may reach is judged at its worst, never read.
TEST(PictureHeader, AHeaderPastTheReachIsJudgedAtItsWorst) {
  const Bytes tiff = Tiff(3000, 2000, {.gap = 1 << 20});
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
    PictureHeaderState state;
  } cases[] = {
      {"pnm of 2^31 a side", Text("P6 2147483648 2147483648 255\n"), PictureHeaderState::found},
      // Past libpng's own limit of sides, which every decoder here keeps, before any cost.
      {"16-bit png whose cost wraps to half a megabyte", Png(2147437309, 1073764994, 16),
       PictureHeaderState::unreached},
      {"png wider than libpng draws", Png(1500000, 10, 8), PictureHeaderState::unreached},
  };
  for (const auto& c : cases) {
    const PictureHeader header = ReadPictureHeader(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(header.state, c.state) << c.label;
    EXPECT_TRUE(PictureTooLargeToShow(header)) << c.label;
    if (c.state == PictureHeaderState::found) {
      EXPECT_EQ(PictureDecodeBytes(header, 100, 70), std::numeric_limits<uint64_t>::max()) << c.label;
    }
  }
}
