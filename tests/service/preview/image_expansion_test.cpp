// JPEG re-encoding of thumbnails and the left-right mirror.
#include <gtest/gtest.h>

#include "CarvingTestSupport.h"
#include "NSImageExpansion.h"

#include <cstdlib>
#include <functional>

namespace {

using namespace NSImageExpansion;

bool IsJpeg(const std::vector<uint8_t>& data) { return data.size() > 4 && data[0] == 0xFF && data[1] == 0xD8; }

TEST(ImageExpansion, PngAndJpegBecomeJpegOfTheSameSize) {
  const struct {
    const char* sample;
    uint32_t width, height;
  } cases[] = {{"sample.png", 40, 30}, {"sample.jpg", 64, 48}};
  for (const auto& c : cases) {
    // An aim far above the data's length asks a factor above 1: best quality, not a failure.
    const auto jpeg = CompressImgData(ReadSample(c.sample), 100000);
    ASSERT_TRUE(jpeg) << c.sample;
    EXPECT_TRUE(IsJpeg(*jpeg));
    const auto decoded = DecodeImage(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
  }
}

// The pictures made from thumb.png (make_thumbnail_samples.sh): four flat colours, 37 x 23.
struct KindCase {
  const char* sample;
  double meanError;      // largest mean difference of a colour channel from the PNG's
  bool blueTransparent;  // its blue pixels are transparent
};

TEST(ImageExpansion, GifBmpTiffAndWebpDecodeToThePngsPictureAndBecomeJpeg) {
  const auto reference = DecodeImage(ReadSample("thumb.png"));
  ASSERT_TRUE(reference);
  const KindCase cases[] = {
      {"thumb-transparent.gif", 0, true}, {"thumb-palette.bmp", 0, false},   {"thumb-24.bmp", 0, false},
      {"thumb-565.bmp", 0, false},        {"thumb-lzw.tif", 0, false},       {"sample.tif", -1, false},
      {"thumb-lossless.webp", 0, false},  {"thumb-lossy.webp", 12, false},
  };
  for (const KindCase& c : cases) {
    const std::vector<uint8_t> bytes = ReadSample(c.sample);
    const auto decoded = DecodeImage(bytes);
    ASSERT_TRUE(decoded) << c.sample;
    const auto jpeg = CompressImgData(bytes, 100000);
    ASSERT_TRUE(jpeg && IsJpeg(*jpeg)) << c.sample;
    const auto again = DecodeImage(*jpeg);
    ASSERT_TRUE(again) << c.sample;
    EXPECT_EQ(again->width, decoded->width) << c.sample;
    EXPECT_EQ(again->height, decoded->height) << c.sample;
    if (c.meanError < 0) continue;  // another picture: only its kind is read here
    ASSERT_EQ(decoded->width, reference->width) << c.sample;
    ASSERT_EQ(decoded->height, reference->height) << c.sample;
    double difference = 0;
    size_t transparent = 0;
    for (size_t p = 0; p < reference->rgba.size(); p += 4) {
      const uint8_t* want = &reference->rgba[p];
      const uint8_t* got = &decoded->rgba[p];
      const bool blue = want[0] == 0 && want[1] == 0 && want[2] == 255;
      if (got[3] == 0) {
        ++transparent;
        EXPECT_TRUE(blue) << c.sample << " pixel " << p / 4;
        continue;
      }
      EXPECT_EQ(got[3], 255) << c.sample;
      for (int k = 0; k < 3; ++k) difference += std::abs(int{got[k]} - int{want[k]});
    }
    EXPECT_LE(difference / static_cast<double>(reference->rgba.size() / 4 * 3), c.meanError) << c.sample;
    EXPECT_EQ(transparent, c.blueTransparent ? 18u * 12u : 0u) << c.sample;
  }
}

// Little-endian TIFF: the value of an entry of the first directory.
void SetTiffEntry(std::vector<uint8_t>& tiff, uint16_t tag, uint32_t value) {
  const uint32_t directory = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | static_cast<uint32_t>(tiff[7]) << 24;
  const unsigned entries = tiff[directory] | tiff[directory + 1] << 8;
  for (unsigned k = 0; k < entries; ++k) {
    uint8_t* entry = &tiff[directory + 2 + 12 * k];
    if ((entry[0] | entry[1] << 8) != tag) continue;
    entry[2] = 4, entry[3] = 0;  // LONG
    for (int b = 0; b < 4; ++b) entry[8 + b] = static_cast<uint8_t>(value >> (8 * b));
    return;
  }
  FAIL() << "no tag " << tag;
}

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int count) {
  for (int b = 0; b < count; ++b) bytes[at + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
}

// Damaged or oversized pictures are refused, and no pixels are allocated for an oversized one
// (the sanitizer stops an allocation of tens of gigabytes).
TEST(ImageExpansion, DamagedOrOversizedPicturesOfEachKindGiveNothing) {
  struct Damage {
    const char* name;
    const char* sample;
    std::function<void(std::vector<uint8_t>&)> change;
  };
  auto cutInHalf = [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); };
  const Damage cases[] = {
      {"gif cut", "thumb-transparent.gif", cutInHalf},
      {"gif screen 65535 x 65535", "thumb-transparent.gif", [](auto& b) { PutLe(b, 6, 0xFFFFFFFF, 4); }},
      {"bmp cut", "thumb-24.bmp", cutInHalf},
      {"bmp 100000 x 100000", "thumb-24.bmp", [](auto& b) { PutLe(b, 18, 100000, 4), PutLe(b, 22, 100000, 4); }},
      {"bmp width negative", "thumb-24.bmp", [](auto& b) { PutLe(b, 18, 0x80000000, 4); }},
      {"bmp height most negative", "thumb-24.bmp", [](auto& b) { PutLe(b, 22, 0x80000000, 4); }},
      {"bmp pixels past the end", "thumb-24.bmp", [](auto& b) { PutLe(b, 10, 0xFFFFFFF0, 4); }},
      {"bmp palette past the end", "thumb-palette.bmp", [](auto& b) { b.resize(14 + 40 + 8); }},
      {"bmp header larger than the file", "thumb-24.bmp", [](auto& b) { PutLe(b, 14, 0x7FFFFFFF, 4); }},
      {"bmp run-length", "thumb-palette.bmp", [](auto& b) { PutLe(b, 30, 2, 4); }},
      {"bmp 16 bits without masks", "thumb-565.bmp", [](auto& b) { b.resize(14 + 40 + 4); }},
      {"tiff cut", "thumb-lzw.tif", cutInHalf},
      {"tiff 100000 x 100000", "sample.tif",
       [](auto& b) { SetTiffEntry(b, 256, 100000), SetTiffEntry(b, 257, 100000); }},
      {"tiff strips past the end", "sample.tif", [](auto& b) { SetTiffEntry(b, 273, 0x7FFFFFF0); }},
      {"webp cut", "thumb-lossy.webp", cutInHalf},
      {"webp lossless cut", "thumb-lossless.webp", cutInHalf},
  };
  for (const Damage& c : cases) {
    std::vector<uint8_t> bytes = ReadSample(c.sample);
    c.change(bytes);
    EXPECT_FALSE(DecodeImage(bytes)) << c.name;
    EXPECT_FALSE(CompressImgData(bytes, 100000)) << c.name;
  }
}

// A PNG's chunk check value (CRC-32 of its type and data).
uint32_t PngCrc(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t k = 0; k < count; ++k) {
    crc ^= bytes[k];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBe(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (24 - 8 * b));
}

// Pictures declaring far more pixels than the bound are refused from their headers, before any
// decoding: in well under a second and without growing by more than a few MiB. A progressive
// JPEG keeps coefficients at its declared size however small it is decoded (it took 37 s and
// 1.7 GB), and a GIF frame is decoded whole however small the screen it is shown on.
TEST(ImageExpansion, PicturesDeclaringMoreThanTheBoundAreRefusedQuicklyByEveryDecoder) {
  struct Oversized {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> png = ReadSample("sample.png");
  PutBe(png, 16, 65535), PutBe(png, 20, 65535), PutBe(png, 29, PngCrc(&png[12], 17));  // IHDR
  std::vector<uint8_t> webp = ReadSample("thumb-lossless.webp");
  webp[21] = webp[22] = webp[23] = 0xFF, webp[24] |= 0x0F;  // lossless: 14 bits each of width and height - 1
  std::vector<uint8_t> tiff = ReadSample("sample.tif");
  SetTiffEntry(tiff, 256, 100000), SetTiffEntry(tiff, 257, 100000);
  std::vector<uint8_t> bmp = ReadSample("thumb-24.bmp");
  PutLe(bmp, 18, 100000, 4), PutLe(bmp, 22, 100000, 4);
  const Oversized cases[] = {
      {"jpeg progressive 16000 x 16000", ReadFuzzRegression("images", "jpeg-progressive-declaring-16000x16000")},
      {"gif frame 65535 x 2048", ReadFuzzRegression("images", "gif-frame-65535x2048-on-a-16x16-screen")},
      {"png 65535 x 65535", png},
      {"webp 16384 x 16384", webp},
      {"tiff 100000 x 100000", tiff},
      {"bmp 100000 x 100000", bmp},
  };
  for (const Oversized& c : cases) {
    const ChildCost cost = CostInChild([&c] { return !DecodeImage(c.bytes); });
    ASSERT_TRUE(cost.finished) << c.name;
    EXPECT_TRUE(cost.answer) << c.name << " is decoded";
    EXPECT_LT(cost.processorSeconds, 1.0) << c.name;
    EXPECT_LT(cost.grownKiB, 32 * 1024) << c.name;
  }
}

TEST(ImageExpansion, FactorLimitsGiveValidJpegAtBothEnds) {
  const std::vector<uint8_t> png = ReadSample("sample.png");
  const auto best = CompressImgData(png, 1000000);
  const auto worst = CompressImgData(png, 0);
  ASSERT_TRUE(best && worst);
  EXPECT_GT(best->size(), worst->size());
}

TEST(ImageExpansion, WhatIsNoImageGivesNothing) {
  EXPECT_FALSE(CompressImgData(std::nullopt, 100000));
  EXPECT_FALSE(CompressImgData(std::vector<uint8_t>{}, 100000));
  EXPECT_FALSE(CompressImgData(RandomBytes(2048, 5), 100000));
  std::vector<uint8_t> cut = ReadSample("sample.png");
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(CompressImgData(cut, 100000));
  std::vector<uint8_t> cutJpeg = ReadSample("sample.jpg");
  cutJpeg.resize(20);
  EXPECT_FALSE(CompressImgData(cutJpeg, 100000));
}

TEST(ImageExpansion, FlipMirrorsLeftToRight) {
  NSBitmapImage image;
  image.width = 100;
  image.height = 50;
  image.rgba.resize(100 * 50 * 4);
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 7);
  const auto flipped = flipImage(image);
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->width, 100u);
  EXPECT_EQ(flipped->height, 50u);
  for (size_t y = 0; y < 50; ++y)
    for (size_t x = 0; x < 100; ++x)
      for (size_t c = 0; c < 4; ++c)
        ASSERT_EQ(flipped->rgba[(y * 100 + x) * 4 + c], image.rgba[(y * 100 + 99 - x) * 4 + c]);
  EXPECT_FALSE(flipImage(std::nullopt));
}

}  // namespace
