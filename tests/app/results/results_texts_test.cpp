// Texts of the progress strip and the disk line, and the filling of table formats.
#include "LocalizedText.h"
#include "ScanProgressTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatText, FillsTablePlaceholdersInOrder) {
  EXPECT_EQ(FormatText("%ld of %ld into %@", {int64_t{2}, int64_t{7}, std::string("/tmp/x")}), "2 of 7 into /tmp/x");
  EXPECT_EQ(FormatText("%.02f%@", {12.345, std::string("%")}), "12.35%");
  EXPECT_EQ(FormatText("100%% %lu", {int64_t{3}}), "100% 3");
  EXPECT_EQ(FormatText("%@ and %@", {std::string("one")}), "one and ");  // never reads past the arguments
}

struct Countdown {
  int32_t seconds;
  double progress;
  double maximum;
  const char* expected;
  bool diskSilent = false;
};

class RemainingTime : public testing::TestWithParam<Countdown> {};

TEST_P(RemainingTime, EstimateAndText) {
  const Countdown& c = GetParam();
  EXPECT_EQ(ScanCountdownText("%@:%@:%@", ScanRemainingSeconds(c.seconds, c.progress, c.maximum, c.diskSilent)),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RemainingTime,
                         testing::Values(Countdown{10, 0, 0, "--:--:--"},     // no report yet
                                         Countdown{10, 0, 100, "--:--:--"},   // 0 %: not finite
                                         Countdown{0, 1.5, 100, "--:--:--"},  // 1.5 % before the first second: no rate
                                         Countdown{60, 50, 100, "00:01:00"},  // half way after a minute
                                         Countdown{60, 50, 100, "--:--:--",
                                                   true},                     // the same while the disk does not answer
                                         Countdown{30, 25, 100, "00:01:30"},  // 30 / 25 × 75
                                         Countdown{3599, 1, 100, "98:58:21"},               // 356,301 seconds
                                         Countdown{359999, 50, 100, "99:59:59"},            // 359,999 seconds
                                         Countdown{360000, 50, 100, "99:99:99"},            // 100 hours or more
                                         Countdown{100, 100, 100, "00:00:00"},              // done: below one second
                                         Countdown{2000000000, 0.0001, 100, "--:--:--"}));  // beyond 32 bits

TEST(ScanProgress, PercentOfTheMaximumInSinglePrecision) {
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 0, 0), "Scan: 0.00%");
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 12.5, 100), "Scan: 12.50%");
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 1, 3), "Scan: 33.33%");
}

TEST(DiskCaption, VolumeAndWholeDiskForms) {
  DiskCaptionParts volume{"USB", "msdos", "1.00GB", "2.00GB", "Physical disk"};
  EXPECT_EQ(DiskCaption(volume), "[USB]MSDOS 1.00GB/2.00GB");
  DiskCaptionParts disk{"sdb", "", "", "8.00GB", "Physical disk"};
  EXPECT_EQ(DiskCaption(disk), "[sdb]Physical disk 8.00GB");
}

}  // namespace

// ---- the picture checks of previews and thumbnails
#include "PreviewPicture.h"

#include "PictureDecodeBudget.h"
#include "QtPreviewImageCodec.h"
#include "BmpForms.h"
#include "PngCrc.h"
#include "TestPictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QImage>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

// The check looks at the first bytes of the formats the readers decode; nothing is parsed, and
// bytes of a format no reader decodes are no picture.
TEST(PreviewImageCodec, TellsPicturesByTheirFirstBytes) {
  const auto bytes = [](std::initializer_list<int> values) {
    PreviewBytes out;
    for (const int value : values) out.push_back(static_cast<uint8_t>(value));
    out.resize(std::max<size_t>(out.size(), 32), 0);
    return out;
  };
  PreviewBytes tga(18, 0);
  tga[2] = 2, tga[16] = 32;
  const struct {
    const char* label;
    PreviewBytes data;
    bool picture;
  } cases[] = {
      {"png", EncodedPicture(40, 30, "PNG"), true},
      {"jpeg", EncodedPicture(40, 30, "JPEG"), true},
      {"bmp", EncodedPicture(40, 30, "BMP"), true},
      {"tiff", EncodedPicture(40, 30, "TIFF"), true},
      {"webp", EncodedPicture(40, 30, "WEBP"), true},
      {"ppm", EncodedPicture(40, 30, "PPM"), true},
      {"ico", EncodedPicture(40, 30, "ICO"), true},
      {"gif", bytes({'G', 'I', 'F', '8', '9', 'a'}), true},
      {"big-endian tiff", bytes({'M', 'M', 0, 42}), true},
      {"icns", bytes({'i', 'c', 'n', 's'}), true},
      {"tga", tga, true},
      {"psd", bytes({'8', 'B', 'P', 'S', 0, 1}), false},
      {"zip", bytes({'P', 'K', 3, 4}), false},
      {"riff of no webp", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}), false},
      {"text", bytes({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}), false},
      {"png cut in its signature", bytes({0x89, 'P', 'N'}), false},
      {"nothing", PreviewBytes{}, false},
  };
  const PreviewImageCodec codec = QtPreviewImageCodec();
  for (const auto& c : cases) EXPECT_EQ(codec.isImage(c.data), c.picture) << c.label;
}

// A PDF passes the picture check, so its data reach the picture window that draws its first page.
TEST(PreviewImageCodec, APdfPassesToThePictureWindow) {
  const std::string header = "%PDF-1.7\n";
  const PreviewBytes pdf(header.begin(), header.end());
  const PreviewImageCodec codec = QtPreviewImageCodec();
  EXPECT_TRUE(codec.isImage(pdf));
  EXPECT_FALSE(codec.isImage(PreviewBytes{'%', 'P', 'D', 'F'}));
}
// A progressive JPEG of 400 x 300 whose frame declares `declared` (its scans still of the smaller picture).
PreviewBytes ProgressiveJpegDeclaring(QSize declared) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.write(image);
  PreviewBytes jpeg(bytes.begin(), bytes.end());
  for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] != 0xFF || jpeg[at + 1] != 0xC2) continue;
    jpeg[at + 5] = static_cast<uint8_t>(declared.height() >> 8);
    jpeg[at + 6] = static_cast<uint8_t>(declared.height());
    jpeg[at + 7] = static_cast<uint8_t>(declared.width() >> 8);
    jpeg[at + 8] = static_cast<uint8_t>(declared.width());
    break;
  }
  return jpeg;
}

// Smooth in every channel, alpha too where the format has it.
QImage Gradient(int width, int height, QImage::Format format) {
  QImage image(width, height, format);
  if (format == QImage::Format_Indexed8) {
    for (int k = 0; k < 256; ++k) image.setColor(k, qRgb(k, 255 - k, k / 2));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.setPixel(x, y, static_cast<uint>((x + y) * 255 / (width + height)));
    return image;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto part = [](int at, int of) { return static_cast<quint16>(at * 65535 / (of - 1)); };
      image.setPixelColor(x, y,
                          QColor::fromRgba64(part(x, width), part(y, height), part(x + y, width + height),
                                             static_cast<quint16>(65535 - part(x, width) / 2)));
    }
  }
  return image;
}

PreviewBytes Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return PreviewBytes(bytes.begin(), bytes.end());
}

// The JPEG with five comment segments of 64 KiB right after its start: its frame header lies past
// the first 320 KiB.
PreviewBytes Padded(const PreviewBytes& jpeg) {
  PreviewBytes padded(jpeg.begin(), jpeg.begin() + 2);
  for (int k = 0; k < 5; ++k) {
    const uint8_t marker[] = {0xFF, 0xFE, 0xFF, 0xFF};
    padded.insert(padded.end(), std::begin(marker), std::end(marker));
    padded.insert(padded.end(), 0xFFFF - 2, 'c');
  }
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  return padded;
}

PreviewBytes FirstBytes(PreviewBytes bytes, size_t count) {
  bytes.resize(std::min(bytes.size(), count));
  return bytes;
}

// A PNG whose header claims other sides (its pixels are never reached), its CRC made anew.
PreviewBytes PngClaiming(uint32_t width, uint32_t height) {
  PreviewBytes png = EncodedPicture(10, 10, "PNG");
  const auto put = [&png](size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
  };
  put(16, width);
  put(20, height);
  put(29, PngCrc(&png[12], 17));
  return png;
}

// A GIF whose first frame is larger than its screen, with no pixels.
PreviewBytes GifOfFrame(int screen, int frame) {
  const auto side = [](int value) { return PreviewBytes{uint8_t(value & 0xFF), uint8_t(value >> 8)}; };
  PreviewBytes gif{'G', 'I', 'F', '8', '9', 'a'};
  for (const PreviewBytes& part : {side(screen), side(screen), PreviewBytes{0, 0, 0, 0x2C, 0, 0, 0, 0}, side(frame),
                                   side(frame), PreviewBytes{0, 2, 2, 0x4C, 0x01, 0, 0x3B}})
    gif.insert(gif.end(), part.begin(), part.end());
  return gif;
}

PreviewBytes PpmWithComment(size_t commentBytes) {
  const std::string text = "P6\n#" + std::string(commentBytes, 'c') + "\n2 2\n255\n" + std::string(12, '\x7F');
  return PreviewBytes(text.begin(), text.end());
}

// The JPEG without its frame header (its scans follow its tables as before).
PreviewBytes WithoutFrame(PreviewBytes jpeg) {
  for (size_t at = 2; at + 4 < jpeg.size(); ++at) {
    if (jpeg[at] != 0xFF || (jpeg[at + 1] != 0xC0 && jpeg[at + 1] != 0xC2)) continue;
    const size_t length = (size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    jpeg.erase(jpeg.begin() + static_cast<ptrdiff_t>(at), jpeg.begin() + static_cast<ptrdiff_t>(at + 2 + length));
    break;
  }
  return jpeg;
}

// A picture is decoded to fit its room with its proportions, never enlarged; one whose header
// asks for more than the decode bound is too large, not damaged; bytes of no picture are neither.
// The header is read wherever it lies; one not reached is judged at its worst, never as a small
// picture of one scan.
TEST(PictureDecode, FitsItsRoomAndTellsTooLargeFromDamaged) {
  struct Case {
    const char* label;
    PreviewBytes bytes;
    QSize size;  // of the picture made, invalid for none
    bool tooLarge;
    uint64_t fileBytes = 0;  // of the file the bytes start, when they are a part of it
  };
  const QSize room(100, 70);
  const Case cases[] = {
      {"png larger than the room", EncodedPicture(400, 300, "PNG"), QSize(93, 70), false},
      {"16-bit png larger than the room", Encoded(Gradient(400, 300, QImage::Format_RGBX64), "PNG"), QSize(93, 70),
       false},
      {"jpeg larger than the room", EncodedPicture(400, 300, "JPEG"), QSize(93, 70), false},
      {"progressive jpeg", ProgressiveJpegDeclaring(QSize(400, 300)), QSize(93, 70), false},
      // Read at any scale, it keeps the coefficients of its whole declared size.
      {"progressive jpeg past the bound", ProgressiveJpegDeclaring(QSize(12000, 12000)), QSize(), true},
      {"smaller than the room", EncodedPicture(40, 30, "PNG"), QSize(40, 30), false},
      {"bmp past the bound", BmpHeader(16000, 16000), QSize(), true},
      {"padded progressive jpeg", Padded(ProgressiveJpegDeclaring(QSize(400, 300))), QSize(93, 70), false},
      {"padded progressive jpeg past the bound", Padded(ProgressiveJpegDeclaring(QSize(12000, 12000))), QSize(), true},
      // What is sent of a picture too large to show: its start.
      {"start of a jpeg cut before its frame header", FirstBytes(Padded(EncodedPicture(400, 300, "JPEG")), 300000),
       QSize(), true, 400000},
      {"jpeg file ending before its frame header", FirstBytes(Padded(EncodedPicture(400, 300, "JPEG")), 300000),
       QSize(), false},
      // Its scan comes before any frame: no reader takes it.
      {"jpeg with no frame header", WithoutFrame(EncodedPicture(400, 300, "JPEG")), QSize(), false},
      {"no picture", PreviewBytes{'n', 'o', 'p', 'e'}, QSize(), false},
      {"nothing", PreviewBytes{}, QSize(), false},
      // What the service sends of a damaged header claiming a large file: its header, no picture.
      {"bmp of width 0 claiming 200 MB", BmpHeader(0, 100), QSize(), false, 200000000},
      // Every decode's pixels are bounded, those read in rows too: its time is bounded.
      {"8-bit png past the pixel bound", PngClaiming(40000, 40000), QSize(), true},
      {"gif of a large frame in a small screen", GifOfFrame(1, 65535), QSize(), true},
      {"ppm with a comment of 300 bytes", PpmWithComment(300), QSize(2, 2), false},
  };
  for (const Case& c : cases) {
    const FittedPicture fitted = DecodePictureToFit(c.bytes, room, kTileDecodeWait, c.fileBytes);
    EXPECT_EQ(fitted.picture.isNull() ? QSize() : fitted.picture.size(), c.size) << c.label;
    EXPECT_EQ(fitted.tooLarge, c.tooLarge) << c.label;
  }
}

// Smooth colours all over; alpha falls from the top down over the left half, then to nothing across
// the third quarter, and the last quarter is wholly transparent.
QImage ClearingGradient(int width, int height, QImage::Format format) {
  QImage image(width, height, QImage::Format_RGBA64);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto part = [](int at, int of) { return static_cast<quint16>(at * 65535 / (of - 1)); };
      const int fading = std::clamp(width * 3 / 4 - x, 0, width / 4);
      const auto alpha = static_cast<quint16>((65535 - part(y, height) * 3 / 4) * fading / (width / 4));
      image.setPixelColor(
          x, y, QColor::fromRgba64(part(x, width), 65535 - part(y, height), part(x + y, width + height), alpha));
    }
  }
  return image.convertToFormat(format);
}

// A picture of a palette whose colours fade to transparent.
QImage FadingPalette(int width, int height) {
  QImage image = Gradient(width, height, QImage::Format_Indexed8);
  for (int k = 0; k < 256; ++k) image.setColor(k, qRgba(k, 255 - k, k / 2, 255 - k));
  return image;
}

PreviewBytes EncodedLossless(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(100);
  writer.write(image);
  return PreviewBytes(bytes.begin(), bytes.end());
}

PreviewBytes EncodedTurned(const QImage& image, const char* format, QImageIOHandler::Transformations turn) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setTransformation(turn);
  writer.write(image);
  return PreviewBytes(bytes.begin(), bytes.end());
}

// Alpha masks as writers set them in a 32-bit picture.
constexpr BmpForm kBgra(uint32_t headerBytes, uint32_t compression, bool topDown = false) {
  return BmpForm{headerBytes, 32, compression, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, topDown};
}

// A picture of its channels' narrow fields (a 16-bit BMP's) as Qt draws it but with each field
// widened to the full byte, as other readers draw it: Qt shifts them only (31 of 5 bits is 248).
QImage WidenedFields(const QImage& picture, const std::array<int, 4>& bits) {
  QImage widened = picture.convertToFormat(QImage::Format_ARGB32);
  const auto widen = [](int value, int of) {
    if (of == 0 || of >= 8) return value;
    const int field = value >> (8 - of);
    int full = field, filled = of;
    for (; filled < 8; filled += of) full = full << of | field;
    return full >> (filled - 8);
  };
  for (int y = 0; y < widened.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(widened.scanLine(y));
    for (int x = 0; x < widened.width(); ++x)
      row[x] = qRgba(widen(qRed(row[x]), bits[0]), widen(qGreen(row[x]), bits[1]), widen(qBlue(row[x]), bits[2]),
                     widen(qAlpha(row[x]), bits[3]));
  }
  return widened;
}

// A picture is drawn by its reader as Qt draws it (16-bit BMPs as other readers do): its whole
// decode (turned upright) scaled, within a small difference of each pixel with its opacity
// counted, and an area transparent in the picture transparent in the tile. The BMPs whose
// information headers Qt does not take are drawn as the picture they were made of.
TEST(PictureDecode, ReadersDrawTheWholePictureScaled) {
  const QImage clearing = ClearingGradient(333, 250, QImage::Format_ARGB32);
  const QImage opaque = clearing.convertToFormat(QImage::Format_RGB32);
  // Pictures of a few colours are all edges, which scalers average each their own way: compared
  // at their own size.
  const QSize kWhole(333, 250);
  constexpr std::array<int, 4> kAsQt{0, 0, 0, 0};
  const struct {
    const char* label;
    PreviewBytes bytes;
    QSize room = QSize(100, 70);
    std::array<int, 4> fieldBits = kAsQt;  // red, green, blue, alpha: the narrow fields widened
    const QImage* madeOf = nullptr;        // compared with this picture, not with Qt's decode
  } cases[] = {
      {"bmp 24-bit", Encoded(Gradient(333, 250, QImage::Format_RGB888), "BMP")},
      {"bmp of a palette", Encoded(Gradient(333, 250, QImage::Format_Indexed8), "BMP")},
      {"bmp 24-bit top down", BmpOf(clearing, BmpForm{40, 24, 0, {}, true})},
      {"bmp 32-bit plain", BmpOf(clearing, BmpForm{40, 32})},
      {"bmp 32-bit masks after the header", BmpOf(clearing, kBgra(40, 3))},
      {"bmp 32-bit alpha masks after the header", BmpOf(clearing, kBgra(40, 6)), QSize(100, 70), kAsQt, &clearing},
      // A 52-byte header holds no alpha mask: the picture is opaque.
      {"bmp 32-bit in a 52-byte header", BmpOf(clearing, kBgra(52, 3)), QSize(100, 70), kAsQt, &opaque},
      {"bmp 32-bit alpha in a 56-byte header", BmpOf(clearing, kBgra(56, 3)), QSize(100, 70), kAsQt, &clearing},
      {"bmp 32-bit alpha in a v4 header", BmpOf(clearing, kBgra(108, 3))},
      {"bmp 32-bit alpha in a v5 header top down", BmpOf(clearing, kBgra(124, 3, true))},
      {"bmp 32-bit plain in a v5 header", BmpOf(clearing, kBgra(124, 0))},
      {"bmp 16-bit 565", BmpOf(clearing, BmpForm{40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}}), QSize(100, 70),
       {5, 6, 5, 0}},
      {"bmp 16-bit 4444 in a v4 header", BmpOf(clearing, BmpForm{108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}}),
       QSize(100, 70), {4, 4, 4, 4}},
      {"bmp 16-bit plain", BmpOf(clearing, BmpForm{40, 16}), QSize(100, 70), {5, 5, 5, 0}},
      {"bmp of 16 colours", BmpOf(clearing, BmpForm{40, 4}), kWhole},
      {"bmp of 2 colours top down", BmpOf(clearing, BmpForm{40, 1, 0, {}, true}), kWhole},
      {"bmp of the oldest header", BmpOf(clearing, BmpForm{12, 24})},
      {"bmp of a palette in the oldest header", BmpOf(Gradient(333, 250, QImage::Format_Indexed8), BmpForm{12, 8})},
      {"tiff", Encoded(Gradient(333, 250, QImage::Format_RGB888), "TIFF")},
      {"tiff with alpha", Encoded(Gradient(333, 250, QImage::Format_ARGB32), "TIFF")},
      {"tiff with a transparent part", Encoded(clearing, "TIFF")},
      {"tiff 8-bit grey", Encoded(Gradient(333, 250, QImage::Format_Grayscale8), "TIFF")},
      {"tiff 16-bit grey", Encoded(Gradient(333, 250, QImage::Format_Grayscale16), "TIFF")},
      {"tiff 16-bit rgba", Encoded(ClearingGradient(333, 250, QImage::Format_RGBA64), "TIFF")},
      {"tiff of a palette", Encoded(Gradient(333, 250, QImage::Format_Indexed8), "TIFF")},
      {"tiff turned", EncodedTurned(clearing, "TIFF", QImageIOHandler::TransformationRotate90)},
      {"tiff mirrored", EncodedTurned(clearing, "TIFF", QImageIOHandler::TransformationMirror)},
      {"16-bit png", Encoded(Gradient(333, 250, QImage::Format_RGBX64), "PNG")},
      {"16-bit png with alpha", Encoded(Gradient(333, 250, QImage::Format_RGBA64), "PNG")},
      {"16-bit png with a transparent part", Encoded(ClearingGradient(333, 250, QImage::Format_RGBA64), "PNG")},
      {"16-bit grey png", Encoded(Gradient(333, 250, QImage::Format_Grayscale16), "PNG")},
      {"png of a palette with transparent colours", Encoded(FadingPalette(333, 250), "PNG")},
      {"8-bit png with alpha", Encoded(clearing, "PNG")},
      {"jpeg", Encoded(Gradient(333, 250, QImage::Format_RGB888), "JPEG")},
      {"webp lossless", EncodedLossless(clearing, "WEBP")},
      {"ppm", Encoded(Gradient(333, 250, QImage::Format_RGB888), "PPM")},
      {"ico", Encoded(Gradient(200, 150, QImage::Format_ARGB32), "ICO"), QSize(100, 70)},
  };
  constexpr int kTolerance = 6;
  for (const auto& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.label;
    QByteArray data(reinterpret_cast<const char*>(c.bytes.data()), static_cast<qsizetype>(c.bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage whole = c.madeOf != nullptr ? *c.madeOf : WidenedFields(reader.read(), c.fieldBits);
    if (whole.isNull()) {
      ADD_FAILURE() << c.label << ": Qt does not read it";
      continue;
    }
    const FittedPicture fitted = DecodePictureToFit(c.bytes, c.room, kTileDecodeWait);
    if (fitted.picture.size() != whole.size().scaled(c.room, Qt::KeepAspectRatio).boundedTo(whole.size())) {
      ADD_FAILURE() << c.label << ": drawn at " << fitted.picture.width() << "x" << fitted.picture.height();
      continue;
    }
    // The reader's answer is taken as it comes.
    EXPECT_EQ(fitted.picture.format(), QImage::Format_RGBA8888) << c.label;
    const QImage want = whole.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(fitted.picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage got = fitted.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0, shown = 0;
    QPoint where;
    for (int y = 0; y < got.height(); ++y) {
      for (int x = 0; x < got.width(); ++x) {
        const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
        const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        if (most > worst) worst = most, where = QPoint(x, y);
        // Wholly transparent where Qt draws it so: nothing of its hidden colours shows.
        if (qAlpha(b) == 0 && qAlpha(a) != 0) ++shown;
      }
    }
    EXPECT_LE(worst, kTolerance) << c.label << " at " << where.x() << "," << where.y();
    EXPECT_EQ(shown, 0) << c.label;
  }
}

// All the decodes under way share one budget: one that finds no room waits for a decode to give
// its share back, or is refused for now, neither damaged nor too large.
TEST(PictureDecode, DecodesUnderWayShareOneBudget) {
  const PreviewBytes picture = EncodedPicture(400, 300, "PNG");
  const QSize room(100, 70);
  auto all = std::make_unique<PictureDecodeReservation>(
      PictureDecodeReservation::Reserve(kPictureDecodeBudgetMiB * 1024 * 1024, std::chrono::milliseconds(0)));
  ASSERT_TRUE(*all);
  const FittedPicture refused = DecodePictureToFit(picture, room, std::chrono::milliseconds(0));
  EXPECT_TRUE(refused.busy);
  EXPECT_FALSE(refused.tooLarge);
  EXPECT_TRUE(refused.picture.isNull());
  // Given back while a decode waits, the budget lets it through.
  std::thread giveBack([&all] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    all.reset();
  });
  const FittedPicture waited = DecodePictureToFit(picture, room, std::chrono::minutes(1));
  giveBack.join();
  EXPECT_FALSE(waited.busy);
  EXPECT_EQ(waited.picture.size(), QSize(93, 70));
  EXPECT_EQ(PictureDecodeReservation::HeldBytes(), 0u);
}

}  // namespace
