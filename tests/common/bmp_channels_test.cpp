// A BMP's narrow colour fields are widened to the full 8 bits: the largest value of 5 or 6 bits is
// 255, not the 248 or 252 a shift alone gives, and the values between keep their place.
#include "FittedDecoders.h"
#include "PictureSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint32_t value, size_t count) {
  for (size_t k = 0; k < count; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// A 1 x 1 BMP of 16 bits, its masks after a 40-byte header.
std::vector<uint8_t> OnePixel16(uint16_t pixel, const uint32_t (&masks)[3]) {
  std::vector<uint8_t> bmp(14 + 40 + 12 + 4, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  PutLe(bmp, 2, static_cast<uint32_t>(bmp.size()), 4);
  PutLe(bmp, 10, 14 + 40 + 12, 4);
  PutLe(bmp, 14, 40, 4), PutLe(bmp, 18, 1, 4), PutLe(bmp, 22, 1, 4), PutLe(bmp, 26, 1, 2), PutLe(bmp, 28, 16, 2);
  PutLe(bmp, 30, 3, 4);
  for (size_t c = 0; c < 3; ++c) PutLe(bmp, 54 + 4 * c, masks[c], 4);
  PutLe(bmp, 66, pixel, 2);
  return bmp;
}

TEST(BmpChannels, NarrowFieldsAreWidenedToTheFullByte) {
  constexpr uint32_t k565[3] = {0xF800, 0x07E0, 0x001F};
  constexpr uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
  const struct {
    const char* label;
    uint16_t pixel;
    const uint32_t (&masks)[3];
    uint8_t red, green, blue;
  } cases[] = {
      {"565 white", 0xFFFF, k565, 255, 255, 255},
      {"555 white", 0x7FFF, k555, 255, 255, 255},
      {"565 black", 0x0000, k565, 0, 0, 0},
      // 16 of 5 bits: 132 (16 << 3 | 16 >> 2); 32 of 6 bits: 130 (32 << 2 | 32 >> 4); 1 of 5 bits: 8.
      {"565 middle", static_cast<uint16_t>(16 << 11 | 32 << 5 | 1), k565, 132, 130, 8},
      {"555 middle", static_cast<uint16_t>(16 << 10 | 15 << 5 | 30), k555, 132, 123, 247},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bmp = OnePixel16(c.pixel, c.masks);
    BytesSource source(bmp.data(), bmp.size());
    NSBitmapImage image;
    ASSERT_TRUE(NSImageExpansion::DecodeBmpToFit(source, NSImageExpansion::FitRoom{}, image)) << c.label;
    ASSERT_EQ(image.rgba.size(), 4u) << c.label;
    EXPECT_EQ(image.rgba[0], c.red) << c.label;
    EXPECT_EQ(image.rgba[1], c.green) << c.label;
    EXPECT_EQ(image.rgba[2], c.blue) << c.label;
    EXPECT_EQ(image.rgba[3], 255) << c.label;
  }
}

}  // namespace
