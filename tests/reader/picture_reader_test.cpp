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
      {"16-bit png", RedIn(200, 100, QImage::Format_RGBA64, "PNG"), PictureFormat::png, 64, 32, true},
      {"png of a palette", RedIn(200, 100, QImage::Format_Indexed8, "PNG"), PictureFormat::png, 64, 32, true},
      {"tiff", EncodedPicture(100, 200, "TIFF"), PictureFormat::tiff, 32, 64, true},
      {"webp", EncodedPicture(200, 100, "WEBP"), PictureFormat::webp, 64, 32, true},
      {"pgm", EncodedPicture(30, 20, "PGM", Qt::white), PictureFormat::pnm, 30, 20, false},
      {"gif", Fixture("carving/sample.gif"), PictureFormat::gif, 40, 30, false},
      // A format only Qt's readers read.
      {"ico", Fixture("carving/sample.ico"), PictureFormat::unknown, 0, 0, false},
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
  request.limits = picture_reader_limits::Judge();
  const PictureReaderAnswer answer = ReadInPictureReader(request, ReaderOf(padded));
  ASSERT_EQ(answer.end, PictureReaderEnd::answered);
  EXPECT_EQ(answer.verdict, PictureVerdict::draw);
  EXPECT_EQ(answer.format, PictureFormat::bmp);
  EXPECT_EQ(answer.width, 20u);
  EXPECT_EQ(answer.height, 10u);
  EXPECT_EQ(answer.dataEnd, bmp.size());
  EXPECT_TRUE(answer.bytes.empty());

  const std::vector<uint8_t> noise(4096, 0x5A);
  request.size = noise.size();
  const PictureReaderAnswer none = ReadInPictureReader(request, ReaderOf(noise));
  ASSERT_EQ(none.end, PictureReaderEnd::answered);
  EXPECT_EQ(none.verdict, PictureVerdict::notPicture);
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
