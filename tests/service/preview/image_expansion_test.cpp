// JPEG re-encoding of thumbnails and the left-right mirror.
#include <gtest/gtest.h>

#include "CarvingTestSupport.h"
#include "NSImageExpansion.h"
#include "PngCrc.h"

#include <cstdlib>
#include <functional>

#include <png.h>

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
  // A 565 BMP's channels are widened as Qt's reader widens them (31 of 5 bits is 248).
  const KindCase cases[] = {
      {"thumb-transparent.gif", 0, true}, {"thumb-palette.bmp", 0, false}, {"thumb-24.bmp", 0, false},
      {"thumb-565.bmp", 4, false},        {"thumb-lzw.tif", 0, false},     {"sample.tif", -1, false},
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

// A smooth width x height picture, opaque.
NSBitmapImage Gradient(uint32_t width, uint32_t height) {
  NSBitmapImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &image.rgba[(size_t{y} * width + x) * 4];
      pixel[0] = static_cast<uint8_t>(x * 255 / width), pixel[1] = static_cast<uint8_t>(y * 255 / height);
      pixel[2] = static_cast<uint8_t>((x + y) / 16), pixel[3] = 255;
    }
  }
  return image;
}

// An uncompressed 32-bit BMP of the picture, stored bottom row first.
std::vector<uint8_t> Bmp(const NSBitmapImage& image) {
  const size_t pixels = image.rgba.size();
  std::vector<uint8_t> bmp(54 + pixels, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  PutLe(bmp, 2, static_cast<uint32_t>(bmp.size()), 4), PutLe(bmp, 10, 54, 4), PutLe(bmp, 14, 40, 4);
  PutLe(bmp, 18, image.width, 4), PutLe(bmp, 22, image.height, 4), PutLe(bmp, 26, 1, 2), PutLe(bmp, 28, 32, 2);
  for (size_t y = 0; y < image.height; ++y) {
    const uint8_t* from = &image.rgba[(image.height - 1 - y) * image.width * 4];
    uint8_t* to = &bmp[54 + y * image.width * 4];
    for (size_t x = 0; x < image.width; ++x)
      to[x * 4] = from[x * 4 + 2], to[x * 4 + 1] = from[x * 4 + 1], to[x * 4 + 2] = from[x * 4];
  }
  return bmp;
}

void AppendPng(png_structp png, png_bytep bytes, size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + count);
}

// A PNG of 16 bits a channel (RGB) of the picture.
std::vector<uint8_t> Png16(const NSBitmapImage& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(size_t{image.width} * 6);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, image.width, image.height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (size_t y = 0; y < image.height; ++y) {
    for (size_t x = 0; x < image.width; ++x) {
      for (size_t c = 0; c < 3; ++c) {
        // Big-endian samples, the low byte varying too.
        row[x * 6 + c * 2] = image.rgba[(y * image.width + x) * 4 + c];
        row[x * 6 + c * 2 + 1] = static_cast<uint8_t>(x + y);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The thumbnail kept for a large file is decoded in rows straight into its small picture: the
// work grows by that picture and a few rows, never by the source's pixels (46 MiB here), and the
// picture kept is the whole one scaled down to the kept size.
TEST(ImageExpansion, KeptThumbnailsOfLargePicturesCostASmallPicture) {
  // Held as the service holds a file's bytes, so that none is copied in the child.
  std::vector<std::pair<const char*, std::optional<std::vector<uint8_t>>>> cases;
  {
    const NSBitmapImage picture = Gradient(4000, 3000);
    cases.emplace_back("bmp", Bmp(picture));
    cases.emplace_back("16-bit png", Png16(picture));
    cases.emplace_back("jpeg", EncodeJpeg(picture, 90).value_or(std::vector<uint8_t>{}));
  }
  for (const auto& [label, bytes] : cases) {
    ASSERT_TRUE(bytes && !bytes->empty()) << label;
    const ChildCost cost = CostInChild([&bytes] {
      const auto jpeg = CompressImgData(bytes, 100000);
      const auto kept = jpeg ? DecodeImage(*jpeg) : std::nullopt;
      if (!kept || kept->width != kCompressedSide || kept->height != kCompressedSide * 3 / 4) return false;
      // The middle of the picture, as it was.
      const uint8_t* middle = &kept->rgba[(size_t{kept->height / 2} * kept->width + kept->width / 2) * 4];
      return std::abs(middle[0] - 127) <= 6 && std::abs(middle[1] - 127) <= 6;
    });
    ASSERT_TRUE(cost.finished) << label;
    EXPECT_TRUE(cost.answer) << label;
    EXPECT_LT(cost.grownKiB, 16 * 1024) << label;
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
