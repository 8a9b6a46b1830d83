// The picture reader drawn end to end: the program started as the callers start it, every format
// the application shows answered drawn, fitted to the room.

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
#include <vector>

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(MIRENDALE_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

PictureByteReader ReaderOf(const std::vector<uint8_t>& bytes) {
  return [&bytes](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset >= bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(length, bytes.size() - offset);
    std::memcpy(into, bytes.data() + offset, count);
    return count;
  };
}

PictureReaderRequest FitRequest(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
  PictureReaderRequest request;
  request.task = PictureReaderTask::fit;
  request.size = bytes.size();
  request.width = width;
  request.height = height;
  request.limits = picture_reader_limits::TileFit(bytes.size());
  return request;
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
    const PictureReaderAnswer answer = ReadInPictureReader(FitRequest(c.bytes, 64, 64), ReaderOf(c.bytes));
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
    EXPECT_GT(answer.readerPeakBytes, 0u);
    if (c.red) {
      const uint8_t* middle = &answer.bytes[(size_t{answer.shownHeight} / 2 * answer.shownWidth + answer.shownWidth / 2) * 4];
      EXPECT_GE(middle[0], 250);
      EXPECT_LE(middle[1], 5);
      EXPECT_LE(middle[2], 5);
      EXPECT_EQ(middle[3], 255);
    } else {
      EXPECT_TRUE(std::any_of(answer.bytes.begin(), answer.bytes.end(), [](uint8_t b) { return b != 0; }));
    }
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
