// The picture reader drawn end to end: the program started as the callers start it, every format
// the application shows answered drawn, fitted to the room.

#include "BmpForms.h"
#include "BytesInMemory.h"
#include "PictureReader.h"
#include "PictureReaderLimits.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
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

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint32_t value, size_t count) {
  for (size_t k = 0; k < count; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// A red BMP of run-length pixels (8 or 4 bits), each row one run and its end, then the picture's
// end: left to Qt's reader, which must draw it whole.
std::vector<uint8_t> RedRunLengthBmp(uint8_t width, uint32_t height, uint16_t bits) {
  std::vector<uint8_t> runs;
  for (uint32_t y = 0; y < height; ++y) runs.insert(runs.end(), {width, uint8_t(bits == 8 ? 1 : 0x11), 0, 0});
  runs.insert(runs.end(), {0, 1});
  const uint32_t pixelsAt = 14 + 40 + 2 * 4;
  std::vector<uint8_t> bmp(pixelsAt, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  PutLe(bmp, 2, static_cast<uint32_t>(pixelsAt + runs.size()), 4);
  PutLe(bmp, 10, pixelsAt, 4);
  PutLe(bmp, 14, 40, 4);
  PutLe(bmp, 18, width, 4);
  PutLe(bmp, 22, height, 4);
  PutLe(bmp, 26, 1, 2);
  PutLe(bmp, 28, bits, 2);
  PutLe(bmp, 30, bits == 8 ? 1 : 2, 4);
  PutLe(bmp, 34, static_cast<uint32_t>(runs.size()), 4);
  PutLe(bmp, 46, 2, 4);
  // Colour 1 is red (stored blue, green, red, 0).
  bmp[14 + 40 + 4 + 2] = 255;
  bmp.insert(bmp.end(), runs.begin(), runs.end());
  return bmp;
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
      {"bmp of 8-bit runs", RedRunLengthBmp(200, 100, 8), PictureFormat::bmp, 64, 32, true},
      {"bmp of 4-bit runs", RedRunLengthBmp(200, 100, 4), PictureFormat::bmp, 64, 32, true},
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
