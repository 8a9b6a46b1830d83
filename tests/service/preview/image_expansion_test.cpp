// JPEG re-encoding of thumbnails and the left-right mirror.
#include <gtest/gtest.h>

#include "CarvingTestSupport.h"
#include "NSImageExpansion.h"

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
