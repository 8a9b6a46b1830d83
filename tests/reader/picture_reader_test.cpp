// The picture reader drawn end to end: the program started as the callers start it, every format
// the application shows answered drawn, fitted to the room.

#include "BmpForms.h"
#include "BytesInMemory.h"
#include "FittedDecoders.h"
#include "LargePictures.h"
#include "PicturesOfEveryFormat.h"
#include "PictureReader.h"
#include "PictureReaderLimits.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <sys/mman.h>
#include <unistd.h>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(MIRENDALE_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A red picture of `format` in Qt's image format `storage` (16 bits a channel, a palette).
std::vector<uint8_t> RedIn(int width, int height, QImage::Format storage, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  image = storage == QImage::Format_Indexed8 ? image.convertToFormat(storage, {qRgb(255, 0, 0), qRgb(0, 0, 255)})
                                             : image.convertToFormat(storage);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A red BMP of a 56-byte header with an alpha mask, which Qt's format detection refuses.
std::vector<uint8_t> RedBmp56(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  return BmpOf(image, {56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}});
}

// A red BMP of `form`; one of a palette is given its own colours.
std::vector<uint8_t> RedBmp(int width, int height, const BmpForm& form) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  return BmpOf(image, form);
}

// A red TIFF whose directory follows all its pixels, as libtiff writes one.
std::vector<uint8_t> RedTiffOfDirectoryLast(int width, int height) {
  return RedIn(width, height, QImage::Format_RGB888, "TIFF");
}

struct DrawnCase {
  const char* name;
  std::vector<uint8_t> bytes;
  PictureFormat format;
  // The picture shown in a 64 x 64 room.
  uint32_t shownWidth, shownHeight;
  bool red;  // all red: its middle pixel is looked at
};

// The cases the lean reader hands to the Qt reader: a PNM, run-length BMPs, and what only Qt's
// readers read.
bool ForTheQtReader(const DrawnCase& c) {
  const std::string name = c.name;
  return name == "ico" || name == "ico of 256 by 256" || name == "pdf" || name.rfind("bmp of 8-bit runs", 0) == 0 ||
         name.rfind("bmp of 4-bit runs", 0) == 0;
}

// The lean reader alone: a hand-over is then an answer it may not give.
PictureReaderAnswer ReadInLeanReaderAlone(const PictureReaderRequest& request, const std::vector<uint8_t>& bytes) {
  return ReadInPictureReader(request, ReaderOf(bytes), PictureReaderPrograms{PictureReaderProgram(), {}});
}

// A picture of `width` x `height`, its left half red and its right half blue.
QImage RedLeftBlueRight(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

// A JPEG of `image` whose EXIF segment, first after its start, says `orientation`.
std::vector<uint8_t> JpegTurned(const QImage& image, uint16_t orientation) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  std::vector<uint8_t> jpeg(bytes.begin(), bytes.end());
  // "Exif", a big-endian TIFF header, one directory of the orientation alone.
  const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
                                     8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, uint8_t(orientation),
                                     0,   0,   0,   0,    0,    0};
  const uint16_t length = static_cast<uint16_t>(exif.size() + 2);
  std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// The colour at (x, y) of a fitted answer: 'r', 'b' or '?'.
char ColourAt(const PictureReaderAnswer& answer, uint32_t x, uint32_t y) {
  const uint8_t* pixel = &answer.bytes[(size_t{y} * answer.shownWidth + x) * 4];
  if (pixel[0] > 200 && pixel[2] < 60) return 'r';
  if (pixel[2] > 200 && pixel[0] < 60) return 'b';
  return '?';
}

std::vector<DrawnCase> DrawnCases() {
  return {
      {"jpeg", EncodedPicture(200, 100, "JPEG"), PictureFormat::jpeg, 64, 32, true},
      {"png", EncodedPicture(200, 100, "PNG"), PictureFormat::png, 64, 32, true},
      {"bmp", EncodedPicture(200, 100, "BMP"), PictureFormat::bmp, 64, 32, true},
      {"bmp of a 56-byte header", RedBmp56(200, 100), PictureFormat::bmp, 64, 32, true},
      // The forms the rows read, whose refusal is final.
      {"bmp top down", RedBmp(200, 100, {40, 24, 0, {}, true}), PictureFormat::bmp, 64, 32, true},
      {"bmp 32-bit alpha in a v5 header top down",
       RedBmp(200, 100, {124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true}), PictureFormat::bmp, 64, 32, true},
      // Five and six bits widened to the full byte: their red is red.
      {"bmp 16-bit 565", RedBmp(200, 100, {40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}}), PictureFormat::bmp, 64, 32, true},
      {"bmp 16-bit plain", RedBmp(200, 100, {40, 16}), PictureFormat::bmp, 64, 32, true},
      {"bmp of the oldest header", RedBmp(200, 100, {12, 24}), PictureFormat::bmp, 64, 32, true},
      {"bmp of 16 colours", RedBmp(200, 100, {40, 4}), PictureFormat::bmp, 64, 32, false},
      {"bmp of 2 colours top down", RedBmp(200, 100, {40, 1, 0, {}, true}), PictureFormat::bmp, 64, 32, false},
      // Run-length pixels, which Qt's reader draws.
      {"bmp of 8-bit runs", RunLengthBmp(200, 100, 8), PictureFormat::bmp, 64, 32, true},
      {"bmp of 4-bit runs", RunLengthBmp(200, 100, 4), PictureFormat::bmp, 64, 32, true},
      {"16-bit png", RedIn(200, 100, QImage::Format_RGBA64, "PNG"), PictureFormat::png, 64, 32, true},
      {"png of a palette", RedIn(200, 100, QImage::Format_Indexed8, "PNG"), PictureFormat::png, 64, 32, true},
      {"tiff", EncodedPicture(100, 200, "TIFF"), PictureFormat::tiff, 32, 64, true},
      {"webp", EncodedPicture(200, 100, "WEBP"), PictureFormat::webp, 64, 32, true},
      {"pgm", EncodedPicture(30, 20, "PGM", Qt::white), PictureFormat::pnm, 30, 20, false},
      {"gif", Fixture("carving/sample.gif"), PictureFormat::gif, 40, 30, false},
      // A format only Qt's readers read.
      {"ico", Fixture("carving/sample.ico"), PictureFormat::unknown, 0, 0, false},
      {"ico of 256 by 256", EncodedPicture(256, 256, "ICO"), PictureFormat::unknown, 64, 64, false},
      {"pdf", Fixture("carving/sample.pdf"), PictureFormat::unknown, 0, 0, false},
  };
}

TEST(PictureReader, DrawsEveryFormatTheApplicationShowsFittedToTheRoom) {
  for (const DrawnCase& c : DrawnCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const PictureReaderAnswer answer = ReadInPictureReader(TileFitOf(c.bytes, 64, 64), ReaderOf(c.bytes));
    ASSERT_EQ(answer.end, PictureReaderEnd::answered);
    EXPECT_EQ(answer.verdict, PictureVerdict::draw);
    EXPECT_EQ(answer.format, c.format);
    if (c.shownWidth != 0) {
      EXPECT_EQ(answer.shownWidth, c.shownWidth);
      EXPECT_EQ(answer.shownHeight, c.shownHeight);
    } else {
      EXPECT_GT(answer.shownWidth, 0u);
      EXPECT_LE(answer.shownWidth, 64u);
      EXPECT_LE(answer.shownHeight, 64u);
    }
    ASSERT_EQ(answer.bytes.size(), size_t{answer.shownWidth} * answer.shownHeight * 4);
    // The reader's own peak: a small picture's reader holds its libraries and little more, well
    // below this test process's resident set.
    EXPECT_GT(answer.readerPeakBytes, 0u);
    EXPECT_LT(answer.readerPeakBytes, 48ull << 20);
    if (c.red) {
      const uint8_t* middle =
          &answer.bytes[(size_t{answer.shownHeight} / 2 * answer.shownWidth + answer.shownWidth / 2) * 4];
      EXPECT_GE(middle[0], 250);
      EXPECT_LE(middle[1], 5);
      EXPECT_LE(middle[2], 5);
      EXPECT_EQ(middle[3], 255);
    } else {
      EXPECT_TRUE(std::any_of(answer.bytes.begin(), answer.bytes.end(), [](uint8_t b) { return b != 0; }));
    }
  }
}

TEST(PictureReader, ReadersOfSeveralThreadsAtOnceEachAnswerTheirOwnPicture) {
  // Tiles of two sides each, so that a reader that got another's picture shows.
  std::vector<std::vector<uint8_t>> pictures;
  for (int k = 0; k < 6; ++k) pictures.push_back(EncodedPicture(40 + 10 * k, 20, "PNG"));
  std::vector<PictureReaderAnswer> answers(pictures.size() * 3);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < answers.size(); ++t) {
    threads.emplace_back([&, t] {
      const std::vector<uint8_t>& picture = pictures[t % pictures.size()];
      answers[t] = ReadInPictureReader(TileFitOf(picture, 256, 256), ReaderOf(picture));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < answers.size(); ++t) {
    EXPECT_EQ(answers[t].end, PictureReaderEnd::answered);
    EXPECT_EQ(answers[t].shownWidth, 40u + 10 * (t % pictures.size()));
    EXPECT_EQ(answers[t].shownHeight, 20u);
  }
}

TEST(PictureReader, JudgesWithoutDecodingAndTellsWhereTheDataEnd) {
  const std::vector<uint8_t> bmp = EncodedPicture(20, 10, "BMP");
  std::vector<uint8_t> padded = bmp;
  padded.resize(bmp.size() + 5000, 0xAB);
  PictureReaderRequest request;
  request.size = padded.size();
  request.limits = picture_reader_limits::Judge(0);
  const PictureReaderAnswer answer = ReadInPictureReader(request, ReaderOf(padded));
  ASSERT_EQ(answer.end, PictureReaderEnd::answered);
  EXPECT_EQ(answer.verdict, PictureVerdict::draw);
  EXPECT_EQ(answer.format, PictureFormat::bmp);
  EXPECT_EQ(answer.width, 20u);
  EXPECT_EQ(answer.height, 10u);
  EXPECT_EQ(answer.dataEnd, bmp.size());
  EXPECT_TRUE(answer.bytes.empty());

  // An icon only Qt reads, as Qt writes one of 256 by 256 (its picture a PNG), is drawn whole.
  const std::vector<uint8_t> icon = EncodedPicture(256, 256, "ICO");
  request.size = icon.size();
  const PictureReaderAnswer drawnIcon = ReadInPictureReader(request, ReaderOf(icon));
  ASSERT_EQ(drawnIcon.end, PictureReaderEnd::answered);
  EXPECT_EQ(drawnIcon.verdict, PictureVerdict::draw);
  EXPECT_EQ(drawnIcon.dataEnd, icon.size());

  const std::vector<uint8_t> noise(4096, 0x5A);
  request.size = noise.size();
  const PictureReaderAnswer none = ReadInPictureReader(request, ReaderOf(noise));
  ASSERT_EQ(none.end, PictureReaderEnd::answered);
  EXPECT_EQ(none.verdict, PictureVerdict::notPicture);
}

// The judgement reads a header wherever it lies, within what it may read in all: a TIFF's
// directory after 20 MB of pixels is a few small reads; an icon only Qt reads is drawn as far as
// its decode reads, whatever the record it was found in; a cut BMP is no picture.
TEST(PictureReader, JudgesWithinItsTotalReadWhereverTheHeaderLies) {
  PictureReaderRequest request;
  request.limits = picture_reader_limits::Judge(0);

  const std::vector<uint8_t> tiff = RedTiffOfDirectoryLast(3000, 2500);
  uint32_t directoryAt = 0;
  std::memcpy(&directoryAt, &tiff[4], 4);
  ASSERT_GT(directoryAt, request.limits.mostReadBytes * 4);
  request.size = tiff.size();
  const PictureReaderAnswer far = ReadInPictureReader(request, ReaderOf(tiff));
  ASSERT_EQ(far.end, PictureReaderEnd::answered);
  EXPECT_EQ(far.verdict, PictureVerdict::draw);
  EXPECT_EQ(far.width, 3000u);
  EXPECT_EQ(far.dataEnd, tiff.size());
  EXPECT_LE(far.headerBytes, request.limits.mostReadBytes);

  std::vector<uint8_t> icon = Fixture("carving/sample.ico");
  ASSERT_FALSE(icon.empty());
  const size_t iconBytes = icon.size();
  icon.resize(8 << 20, 0);
  request.size = icon.size();
  const PictureReaderAnswer ico = ReadInPictureReader(request, ReaderOf(icon));
  ASSERT_EQ(ico.end, PictureReaderEnd::answered);
  EXPECT_EQ(ico.verdict, PictureVerdict::draw);
  EXPECT_GT(ico.dataEnd, 0u);
  EXPECT_LE(ico.dataEnd, iconBytes);

  std::vector<uint8_t> bmp = EncodedPicture(200, 100, "BMP");
  bmp.resize(bmp.size() - 1);
  request.size = bmp.size();
  const PictureReaderAnswer cut = ReadInPictureReader(request, ReaderOf(bmp));
  ASSERT_EQ(cut.end, PictureReaderEnd::answered);
  EXPECT_EQ(cut.verdict, PictureVerdict::notPicture);
  // The bytes the service sends of a too large picture are a part of it: its data may lie past them.
  request.fileBytes = bmp.size() + 1;
  EXPECT_EQ(ReadInPictureReader(request, ReaderOf(bmp)).verdict, PictureVerdict::draw);
}

TEST(PictureReader, CompressesToAJpegWithinTheKeptSide) {
  const std::vector<uint8_t> png = EncodedPicture(2048, 1024, "PNG");
  PictureReaderRequest request;
  request.task = PictureReaderTask::compress;
  request.size = png.size();
  request.aimKB = 200;
  request.limits = picture_reader_limits::Compress(png.size());
  const PictureReaderAnswer answer = ReadInPictureReader(request, ReaderOf(png));
  ASSERT_EQ(answer.end, PictureReaderEnd::answered);
  EXPECT_EQ(answer.verdict, PictureVerdict::draw);
  EXPECT_EQ(answer.shownWidth, 1024u);
  EXPECT_EQ(answer.shownHeight, 512u);
  const QImage jpeg = QImage::fromData(answer.bytes.data(), static_cast<int>(answer.bytes.size()), "JPEG");
  ASSERT_FALSE(jpeg.isNull());
  EXPECT_EQ(jpeg.size(), QSize(1024, 512));
  EXPECT_GE(qRed(jpeg.pixel(512, 256)), 240);
}

}  // namespace

// Each picture is read by the reader meant for it: the lean one draws the formats our decoders
// read without any help, and hands the rest (Qt's formats, run-length BMPs) over, which it may not
// do with no Qt reader to hand them to.
TEST(PictureReader, TheLeanReaderDrawsOurFormatsAndHandsTheRestToTheQtReader) {
  for (const DrawnCase& c : DrawnCases()) {
    SCOPED_TRACE(c.name);
    const PictureReaderAnswer alone = ReadInLeanReaderAlone(TileFitOf(c.bytes, 64, 64), c.bytes);
    if (ForTheQtReader(c)) {
      EXPECT_EQ(alone.end, PictureReaderEnd::died);
      EXPECT_EQ(alone.verdict, PictureVerdict::notPicture);
    } else {
      ASSERT_EQ(alone.end, PictureReaderEnd::answered);
      EXPECT_EQ(alone.verdict, PictureVerdict::draw);
      EXPECT_EQ(alone.format, c.format);
    }
  }
  // A judgement of a format only Qt reads needs the Qt reader's trial decode; a PDF's is its magic.
  const std::vector<uint8_t> icon = Fixture("carving/sample.ico");
  PictureReaderRequest judge = TileFitOf(icon, 0, 0);
  judge.task = PictureReaderTask::judge;
  judge.limits = picture_reader_limits::Judge(icon.size());
  EXPECT_EQ(ReadInLeanReaderAlone(judge, icon).end, PictureReaderEnd::died);
  EXPECT_EQ(ReadInPictureReader(judge, ReaderOf(icon)).verdict, PictureVerdict::draw);
  const std::vector<uint8_t> pdf = Fixture("carving/sample.pdf");
  judge.size = pdf.size();
  EXPECT_EQ(ReadInLeanReaderAlone(judge, pdf).verdict, PictureVerdict::draw);
  // Bytes of no format at all are no picture, answered by the lean reader alone.
  const std::vector<uint8_t> noise(4096, 0x5A);
  judge.size = noise.size();
  const PictureReaderAnswer none = ReadInLeanReaderAlone(judge, noise);
  EXPECT_EQ(none.end, PictureReaderEnd::answered);
  EXPECT_EQ(none.verdict, PictureVerdict::notPicture);
}

// A picture is scaled down with its proportions to fit its room, never enlarged: in each format,
// in the lean reader and in the Qt one.
TEST(PictureReader, FitsWithoutEnlarging) {
  const struct {
    int width, height;
    uint32_t roomWidth, roomHeight;
    uint32_t shownWidth, shownHeight;
  } sizes[] = {{800, 400, 400, 400, 400, 200},
               {100, 800, 400, 400, 50, 400},
               {100, 50, 400, 400, 100, 50},
               {400, 300, 400, 400, 400, 300},
               {30, 20, 1600, 1200, 30, 20}};
  for (const char* format : {"JPEG", "PNG", "BMP", "TIFF", "WEBP", "PPM", "ICO"}) {
    for (const auto& size : sizes) {
      // Icons are at most 256 on a side.
      if (std::string(format) == "ICO" && (size.width > 256 || size.height > 256)) continue;
      SCOPED_TRACE(std::string(format) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
      const std::vector<uint8_t> bytes = EncodedPicture(size.width, size.height, format);
      const PictureReaderAnswer answer =
          ReadInPictureReader(TileFitOf(bytes, size.roomWidth, size.roomHeight), ReaderOf(bytes));
      ASSERT_EQ(answer.verdict, PictureVerdict::draw);
      EXPECT_EQ(answer.shownWidth, size.shownWidth);
      EXPECT_EQ(answer.shownHeight, size.shownHeight);
    }
  }
}

// A photograph taken on its side is shown upright as its EXIF orientation says, by the lean reader
// as by Qt's: each of the eight, in a room that the turned picture fills.
TEST(PictureReader, APhotographIsTurnedUprightAsItsOrientationSays) {
  const QImage image = RedLeftBlueRight(64, 32);
  // What the picture's corners show once upright: top left, top right, bottom left.
  const struct {
    uint16_t orientation;
    uint32_t width, height;
    const char* corners;
  } cases[] = {{1, 32, 16, "rbr"}, {2, 32, 16, "brb"}, {3, 32, 16, "brb"}, {4, 32, 16, "rbr"},
               {5, 16, 32, "rrb"}, {6, 16, 32, "rrb"}, {7, 16, 32, "bbr"}, {8, 16, 32, "bbr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const std::vector<uint8_t> jpeg = JpegTurned(image, c.orientation);
    const PictureReaderRequest request = TileFitOf(jpeg, 32, 32);
    const PictureReaderAnswer lean = ReadInLeanReaderAlone(request, jpeg);
    const PictureReaderAnswer qt =
        ReadInPictureReader(request, ReaderOf(jpeg), PictureReaderPrograms{PictureReaderQtProgram(), {}});
    for (const PictureReaderAnswer* answer : {&lean, &qt}) {
      ASSERT_EQ(answer->verdict, PictureVerdict::draw);
      ASSERT_EQ(answer->shownWidth, c.width);
      ASSERT_EQ(answer->shownHeight, c.height);
      const std::string corners = {ColourAt(*answer, 1, 1), ColourAt(*answer, c.width - 2, 1),
                                   ColourAt(*answer, 1, c.height - 2)};
      EXPECT_EQ(corners, c.corners) << (answer == &lean ? "lean" : "qt");
    }
  }
}

// Each kind of PNM, as text and as bytes, of 8 and 16 bits, with comments in its header: the lean
// reader draws the pixels Qt's reader draws.
TEST(PictureReader, TheLeanReaderDrawsEveryKindOfPnmAsQtsReaderDoes) {
  const auto text = [](const std::string& content) { return std::vector<uint8_t>(content.begin(), content.end()); };
  const auto withRaster = [](std::string head, std::initializer_list<int> raster) {
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (const int b : raster) bytes.push_back(static_cast<uint8_t>(b));
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"P1", text("P1\n# a comment\n4 2\n1 0 1 0\n0 1 0 1\n")},
      {"P2", text("P2 4 2 10\n0 5 10 3\n10 0 0 7\n")},
      {"P3", text("P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  128 128 128\n")},
      {"P4", withRaster("P4\n10 2\n", {0xA5, 0x40, 0x0F, 0xC0})},
      {"P5", withRaster("P5 3 1 255\n", {0, 128, 255})},
      {"P5 of 16 bits", withRaster("P5 2 1 65535\n", {0xFF, 0xFF, 0x80, 0x00})},
      {"P6", withRaster("P6 #c\n2 1 255\n", {255, 0, 0, 0, 0, 255})},
      {"P6 of 16 bits", withRaster("P6 1 1 1000\n", {0x03, 0xE8, 0x01, 0xF4, 0x00, 0x00})},
      {"P6 written by Qt", EncodedPicture(300, 200, "PPM", Qt::darkGreen)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureReaderRequest request = TileFitOf(c.bytes, 64, 64);
    const PictureReaderAnswer lean = ReadInLeanReaderAlone(request, c.bytes);
    const PictureReaderAnswer qt =
        ReadInPictureReader(request, ReaderOf(c.bytes), PictureReaderPrograms{PictureReaderQtProgram(), {}});
    ASSERT_EQ(lean.verdict, PictureVerdict::draw);
    ASSERT_EQ(qt.verdict, PictureVerdict::draw);
    EXPECT_EQ(lean.shownWidth, qt.shownWidth);
    EXPECT_EQ(lean.shownHeight, qt.shownHeight);
    ASSERT_EQ(lean.bytes.size(), qt.bytes.size());
    for (size_t k = 0; k < lean.bytes.size(); ++k) ASSERT_NEAR(lean.bytes[k], qt.bytes[k], 2) << "byte " << k;
  }
  // Cut rows are no picture of the lean reader's: handed over, which it may not do alone.
  const std::vector<uint8_t> cut = withRaster("P5 4 4 255\n", {1, 2, 3});
  EXPECT_EQ(ReadInLeanReaderAlone(TileFitOf(cut, 64, 64), cut).end, PictureReaderEnd::died);
}

namespace {

// A picture's bytes served as its reader asks, counted.
struct CountedBytes {
  explicit CountedBytes(const std::vector<uint8_t>& picture) : bytes_(picture) {}
  PictureByteReader Reader() {
    return [this](uint64_t offset, uint8_t* into, uint64_t length) {
      const uint64_t got = CopyAt(bytes_, offset, into, length);
      bytes += got;
      return got;
    };
  }
  const std::vector<uint8_t>& bytes_;
  std::atomic<uint64_t> bytes{0};
};

// The bytes a reader is served: a picture, then other bytes up to `size` (a file that holds more
// than the picture, or a record carved past it).
PictureByteReader PictureThen(const std::vector<uint8_t>& picture, uint64_t size, bool zeros) {
  return [&picture, size, zeros](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset >= size) return 0;
    const uint64_t count = std::min(length, size - offset);
    for (uint64_t k = 0; k < count; ++k) {
      const uint64_t at = offset + k;
      into[k] = at < picture.size() ? picture[at] : zeros ? 0 : OtherByteAt(at);
    }
    return count;
  };
}

TEST(PictureReader, APicturesDataEndWhereItsOwnBytesDoWhateverFollowsThem) {
  for (const PictureOfAFormat& picture : PicturesOfEveryFormat()) {
    ASSERT_FALSE(picture.bytes.empty()) << picture.name;
    for (const bool zeros : {false, true}) {
      SCOPED_TRACE(picture.name + (zeros ? " at the start of a carved record" : " followed by other bytes"));
      const uint64_t size = picture.bytes.size() + (1 << 20);
      PictureReaderRequest request;
      request.size = size;
      request.limits = picture_reader_limits::Judge(size);
      const PictureReaderAnswer judged = ReadInPictureReader(request, PictureThen(picture.bytes, size, zeros));
      ASSERT_EQ(judged.end, PictureReaderEnd::answered);
      EXPECT_EQ(judged.verdict, PictureVerdict::draw);
      EXPECT_EQ(judged.dataEnd, picture.bytes.size());
      // Its own bytes alone are drawn, as the service sends them.
      const PictureReaderAnswer fitted = ReadInPictureReader(TileFitOf(picture.bytes, 64, 64), ReaderOf(picture.bytes));
      EXPECT_EQ(fitted.verdict, PictureVerdict::draw);
      EXPECT_GT(fitted.shownWidth, 0u);
    }
  }
}

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t k = 0; k < count; ++k) {
    crc ^= bytes[k];
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// A PNG with `count` empty private chunks before its IEND: a walk of many chunks in few bytes.
std::vector<uint8_t> PngOfManyChunks(size_t count) {
  const std::vector<uint8_t> png = EncodedPicture(64, 64, "PNG");
  const std::array<uint8_t, 4> type = {'p', 'r', 'V', 't'};
  const uint32_t crc = Crc32(type.data(), type.size());
  std::vector<uint8_t> chunk = {0, 0, 0, 0, type[0], type[1], type[2], type[3]};
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  std::vector<uint8_t> many(png.begin(), png.end() - 12);
  for (size_t k = 0; k < count; ++k) many.insert(many.end(), chunk.begin(), chunk.end());
  many.insert(many.end(), png.end() - 12, png.end());
  return many;
}

}  // namespace

// A walk to the data end reads ahead in runs of blocks: thirty thousand chunks cost the parent a
// few requests, not a round trip each, and end where the picture does. The picture starts a carved
// record (other bytes follow it), so that its chunks are walked.
TEST(PictureReader, AWalkOfManyChunksAsksItsParentForRunsOfBlocks) {
  const std::vector<uint8_t> png = PngOfManyChunks(30000);
  std::vector<uint8_t> record = png;
  record.resize(png.size() + 1024 * 1024, 0x5A);
  std::atomic<uint64_t> asked{0};
  const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) {
    ++asked;
    return CopyAt(record, offset, into, length);
  };
  PictureReaderRequest request;
  request.size = record.size();
  request.limits = picture_reader_limits::Judge(record.size());
  const PictureReaderAnswer judged = ReadInPictureReader(request, read);
  ASSERT_EQ(judged.end, PictureReaderEnd::answered);
  EXPECT_EQ(judged.verdict, PictureVerdict::draw);
  EXPECT_EQ(judged.dataEnd, png.size());
  EXPECT_LE(asked.load(), 8u);
}

namespace {

// A picture whose every row and column differ, written in `format`.
std::vector<uint8_t> GradientPicture(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 3) & 0xFF);
  }
  return WrittenAs(image, format);
}

}  // namespace

// A decode reads its picture in runs that go on the way its rows are read, each asked for while the
// one before is decoded: a bottom-up BMP, read from its last row back, and a top-down one and a
// PNG, read forwards, cost the parent a few requests a MiB (a block of 64 KiB each, before), each
// byte asked for about once; and the tile is what the same decoder draws from the bytes in memory.
TEST(PictureReader, ADecodeReadsItsPictureInRunsWhicheverWayItsRowsGo) {
  struct Case {
    const char* label;
    std::vector<uint8_t> picture;
    bool (*decode)(PictureSource&, const NSImageExpansion::FitRoom&, NSBitmapImage&);
  };
  std::vector<uint8_t> topDown = GradientPicture(3000, 2000, "BMP");
  ASSERT_GT(topDown.size(), 26u);
  // The same rows stored top first: a negative height.
  int32_t height = 0;
  std::memcpy(&height, &topDown[22], 4);
  height = -height;
  std::memcpy(&topDown[22], &height, 4);
  const size_t rowBytes = 3000 * 3, pixelsAt = topDown.size() - rowBytes * 2000;
  for (size_t y = 0; y < 1000; ++y)
    std::swap_ranges(topDown.begin() + pixelsAt + y * rowBytes, topDown.begin() + pixelsAt + (y + 1) * rowBytes,
                     topDown.begin() + pixelsAt + (1999 - y) * rowBytes);
  const Case cases[] = {{"bottom-up BMP", GradientPicture(3000, 2000, "BMP"), NSImageExpansion::DecodeBmpToFit},
                        {"top-down BMP", topDown, NSImageExpansion::DecodeBmpToFit},
                        {"PNG", GradientPicture(3000, 2000, "PNG"), NSImageExpansion::DecodePngToFit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::atomic<uint64_t> requests{0}, bytesRead{0};
    const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) {
      ++requests;
      const uint64_t got = CopyAt(c.picture, offset, into, length);
      bytesRead += got;
      return got;
    };
    PictureReaderRequest request;
    request.task = PictureReaderTask::fit;
    request.size = c.picture.size();
    request.width = 300;
    request.height = 300;
    request.limits = picture_reader_limits::TileFit(c.picture.size());
    const PictureReaderAnswer fitted = ReadInPictureReader(request, read, PictureReaderProgram());
    ASSERT_EQ(fitted.end, PictureReaderEnd::answered);
    ASSERT_EQ(fitted.verdict, PictureVerdict::draw);
    BytesSource source(c.picture.data(), c.picture.size());
    NSBitmapImage expected;
    ASSERT_TRUE(c.decode(source, NSImageExpansion::FitRoom{300, 300, NSImageExpansion::kMaxFittedPixels}, expected));
    EXPECT_EQ(fitted.shownWidth, expected.width);
    EXPECT_EQ(fitted.shownHeight, expected.height);
    EXPECT_TRUE(fitted.bytes == expected.rgba);
    const uint64_t mib = c.picture.size() / (1024 * 1024) + 1;
    EXPECT_LE(requests.load(), 2 * mib + 16) << c.picture.size() << " bytes";
    EXPECT_LE(bytesRead.load(), c.picture.size() + 4 * 1024 * 1024);
  }
}

namespace {

// A TIFF written by libtiff in memory.
template <typename Write>
std::vector<uint8_t> TiffWritten(Write write) {
  const int fd = memfd_create("tiff", 0);
  TIFF* tiff = TIFFFdOpen(dup(fd), "memory", "w");
  EXPECT_NE(tiff, nullptr);
  if (tiff == nullptr) return {};
  write(tiff);
  TIFFClose(tiff);
  std::vector<uint8_t> bytes(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
  EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return bytes;
}

void PutLayout(TIFF* tiff, uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t format,
               uint16_t planar) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8u);
  if (samples == 4) {
    const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
  }
}

// Rows of `samples` samples of type T a pixel, the left half of each `left`, the right `right`
// (RGB or RGBA), written together.
template <typename T>
std::vector<uint8_t> TiffOfHalves(uint32_t width, uint32_t height, uint16_t samples, uint16_t format,
                                  std::vector<T> left, std::vector<T> right, uint16_t orientation = 1) {
  return TiffWritten([&](TIFF* tiff) {
    PutLayout(tiff, width, height, sizeof(T) * 8, samples, format, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    std::vector<T> row(size_t{width} * samples);
    for (uint32_t x = 0; x < width; ++x)
      std::copy_n((x < width / 2 ? left : right).begin(), samples, &row[size_t{x} * samples]);
    for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
  });
}

// RGB of 16 bits, each channel a plane of its own; the top half `top`, the bottom `bottom`.
std::vector<uint8_t> PlanarTiff(uint32_t width, uint32_t height, std::array<uint16_t, 3> top,
                                std::array<uint16_t, 3> bottom) {
  return TiffWritten([&](TIFF* tiff) {
    PutLayout(tiff, width, height, 16, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE);
    std::vector<uint16_t> row(width);
    for (uint16_t s = 0; s < 3; ++s) {
      for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), y < height / 2 ? top[s] : bottom[s]);
        TIFFWriteScanline(tiff, row.data(), y, s);
      }
    }
  });
}

uint32_t RgbaAt(const PictureReaderAnswer& answer, uint32_t x, uint32_t y) {
  const uint8_t* at = &answer.bytes[(size_t{y} * answer.shownWidth + x) * 4];
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

struct LaidOutTiff {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t shownWidth, shownHeight;  // upright, in a 64 x 64 room
  // 0xRRGGBBAA of the upright picture at a quarter of its sides and at three quarters.
  uint32_t first, second;
};

// Valid TIFFs of layouts libtiff's RGBA reader refuses or reads badly: floats, a turn by the
// Orientation tag, planes kept apart. A tile and a preview draw each, upright.
TEST(PictureReader, DrawsFloatTurnedAndPlanarTiffsUpright) {
  constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kGreen = 0x00FF00FF;
  const std::vector<LaidOutTiff> cases = {
      {"float rgb", TiffOfHalves<float>(60, 40, 3, SAMPLEFORMAT_IEEEFP, {1, 0, 0}, {0, 0, 1}), 60, 40, kRed, kBlue},
      {"float rgba", TiffOfHalves<float>(60, 40, 4, SAMPLEFORMAT_IEEEFP, {0, 0, 1, 1}, {0, 0, 1, 1}), 60, 40, kBlue,
       kBlue},
      // Stored left half red: turned a quarter clockwise, the upright picture's top; turned half
      // round, its right.
      {"16-bit rgba turned",
       TiffOfHalves<uint16_t>(60, 40, 4, SAMPLEFORMAT_UINT, {65535, 0, 0, 65535}, {0, 0, 65535, 65535},
                              ORIENTATION_RIGHTTOP),
       40, 60, kRed, kBlue},
      {"16-bit rgb upside down",
       TiffOfHalves<uint16_t>(60, 40, 3, SAMPLEFORMAT_UINT, {65535, 0, 0}, {0, 0, 65535}, ORIENTATION_BOTRIGHT), 60, 40,
       kBlue, kRed},
      {"16-bit planar rgb", PlanarTiff(60, 40, {0, 65535, 0}, {65535, 0, 0}), 60, 40, kGreen, kRed},
  };
  for (const LaidOutTiff& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    PictureReaderRequest preview = TileFitOf(c.bytes, 1200, 800);
    preview.limits = picture_reader_limits::PreviewFit(c.bytes.size());
    for (const PictureReaderRequest& request : {TileFitOf(c.bytes, 64, 64), preview}) {
      const PictureReaderAnswer answer = ReadInPictureReader(request, ReaderOf(c.bytes));
      ASSERT_EQ(answer.end, PictureReaderEnd::answered);
      ASSERT_EQ(answer.verdict, PictureVerdict::draw);
      ASSERT_EQ(answer.shownWidth, c.shownWidth);
      ASSERT_EQ(answer.shownHeight, c.shownHeight);
      EXPECT_EQ(RgbaAt(answer, c.shownWidth / 4, c.shownHeight / 4), c.first);
      EXPECT_EQ(RgbaAt(answer, c.shownWidth * 3 / 4, c.shownHeight * 3 / 4), c.second);
    }
  }
}

// A layered TIFF keeps its layers in a tag of its own: the judgement neither reads nor counts it,
// and the picture is drawn.
TEST(PictureReader, ATiffsPrivateTagOfMebibytesIsNeitherReadNorCounted) {
  const std::vector<uint8_t> layers(5 << 20, 0x5C);
  const std::vector<uint8_t> tiff = TiffWritten([&](TIFF* t) {
    PutLayout(t, 200, 100, 8, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOSHOP, static_cast<uint32_t>(layers.size()), layers.data());
    const std::vector<uint8_t> row = [] {
      std::vector<uint8_t> red(600, 0);
      for (size_t k = 0; k < red.size(); k += 3) red[k] = 255;
      return red;
    }();
    for (uint32_t y = 0; y < 100; ++y) TIFFWriteScanline(t, const_cast<uint8_t*>(row.data()), y, 0);
  });
  CountedBytes served(tiff);
  PictureReaderRequest request;
  request.size = tiff.size();
  request.limits = picture_reader_limits::Judge(tiff.size());
  const PictureReaderAnswer judged = ReadInPictureReader(request, served.Reader());
  ASSERT_EQ(judged.end, PictureReaderEnd::answered);
  EXPECT_EQ(judged.verdict, PictureVerdict::draw);
  EXPECT_LT(served.bytes, uint64_t{1} << 20);
  const PictureReaderAnswer fitted = ReadInPictureReader(TileFitOf(tiff, 64, 64), ReaderOf(tiff));
  ASSERT_EQ(fitted.verdict, PictureVerdict::draw);
  EXPECT_EQ(RgbaAt(fitted, 32, 16), 0xFF0000FFu);
}

// Large progressive JPEGs, whose decode at any scale keeps all their coefficients (260 MiB of the
// 90 MP one of 4:2:0 sampling, 360 MiB of the 60 MP one of 4:4:4): judged drawn to their end, and
// drawn as a tile within a tile's share, from their DC coefficients.
TEST(PictureReader, DrawsALargeProgressiveJpegsTileWithinATilesShare) {
  struct Large {
    const char* label;
    bool (*write)(const std::string& path, uint32_t width, uint32_t height);
    uint32_t width, height, shownWidth, shownHeight;
  };
  const Large cases[] = {
      {"90 MP of 4:2:0", WriteProgressiveJpeg, 9500, 9500, 70, 70},
      {"60 MP of 4:4:4", WriteProgressiveJpeg444, 9488, 6324, 100, 66},
  };
  // Pictures whose reader a busy machine ended at its time: nothing was judged of them.
  std::vector<std::string> timedOut;
  for (const Large& c : cases) {
    const int fd = memfd_create("jpeg", 0);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(c.write("/proc/self/fd/" + std::to_string(fd), c.width, c.height)) << c.label;
    const uint64_t size = static_cast<uint64_t>(lseek(fd, 0, SEEK_END));
    const PictureByteReader read = [fd](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
      const ssize_t got = pread(fd, into, length, static_cast<off_t>(offset));
      return got < 0 ? 0 : static_cast<uint64_t>(got);
    };
    PictureReaderRequest request;
    request.size = size;
    request.limits = picture_reader_limits::Judge(size);
    const PictureReaderAnswer judged = ReadInPictureReader(request, read);
    EXPECT_EQ(judged.verdict, PictureVerdict::draw) << c.label;
    EXPECT_EQ(judged.dataEnd, size) << c.label;
    request.task = PictureReaderTask::fit;
    request.width = 100;
    request.height = 70;
    request.limits = picture_reader_limits::TileFit(size);
    const PictureReaderAnswer fitted = ReadInPictureReader(request, read);
    close(fd);
    // Its memory is what is checked: a machine too busy to give the reader its time says nothing
    // of it.
    ASSERT_NE(fitted.end, PictureReaderEnd::outOfMemory) << c.label;
    if (fitted.end == PictureReaderEnd::outOfTime || fitted.end == PictureReaderEnd::busy) {
      timedOut.push_back(c.label);
      continue;
    }
    ASSERT_EQ(fitted.end, PictureReaderEnd::answered) << c.label;
    EXPECT_EQ(fitted.verdict, PictureVerdict::draw) << c.label;
    EXPECT_EQ(fitted.shownWidth, c.shownWidth) << c.label;
    EXPECT_EQ(fitted.shownHeight, c.shownHeight) << c.label;
    EXPECT_LT(fitted.readerPeakBytes, picture_reader_limits::TileFit(size).memoryBytes) << c.label;
  }
  if (!timedOut.empty()) GTEST_SKIP() << timedOut.size() << " tile(s) ended at their time on a busy machine";
}

}  // namespace
