#pragma once
// A small whole picture of every format the readers decode, made on the spot, and the bytes a disk
// may hold after one: what is sent of a picture drawn ends where its own bytes do.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PictureOfAFormat {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Bytes that follow a picture on a disk: every value, markers and trailers among them.
inline uint8_t OtherByteAt(uint64_t offset) { return static_cast<uint8_t>(offset * 37 + offset / 253); }

inline std::vector<uint8_t> WrittenAs(const QImage& image, const char* format, const char* subType = nullptr,
                                      bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (subType != nullptr) writer.setSubType(subType);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void PutLittle(std::vector<uint8_t>& bytes, size_t at, uint32_t value, size_t count) {
  for (size_t k = 0; k < count; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// A red BMP of run-length pixels (8 or 4 bits), each row runs of up to 255 pixels and its end,
// then the picture's end.
inline std::vector<uint8_t> RunLengthBmp(uint32_t width, uint32_t height, uint16_t bits) {
  std::vector<uint8_t> runs;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t left = width; left > 0; left -= std::min<uint32_t>(left, 255))
      runs.insert(runs.end(), {uint8_t(std::min<uint32_t>(left, 255)), uint8_t(bits == 8 ? 1 : 0x11)});
    runs.insert(runs.end(), {0, 0});
  }
  runs.insert(runs.end(), {0, 1});
  const uint32_t pixelsAt = 14 + 40 + 2 * 4;
  std::vector<uint8_t> bmp(pixelsAt, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  PutLittle(bmp, 2, static_cast<uint32_t>(pixelsAt + runs.size()), 4);
  PutLittle(bmp, 10, pixelsAt, 4);
  PutLittle(bmp, 14, 40, 4);
  PutLittle(bmp, 18, width, 4);
  PutLittle(bmp, 22, height, 4);
  PutLittle(bmp, 26, 1, 2);
  PutLittle(bmp, 28, bits, 2);
  PutLittle(bmp, 30, bits == 8 ? 1 : 2, 4);
  PutLittle(bmp, 34, static_cast<uint32_t>(runs.size()), 4);
  PutLittle(bmp, 46, 2, 4);
  // Colour 1 is red (stored blue, green, red, 0).
  bmp[14 + 40 + 4 + 2] = 255;
  bmp.insert(bmp.end(), runs.begin(), runs.end());
  return bmp;
}

inline std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A TIFF of one grey strip whose directory follows its pixels, as libtiff writes one, and, when
// `privateBytes` is not 0, the data of a private tag its decoder never uses (a maker's blob)
// between them.
inline std::vector<uint8_t> TiffWithItsDirectoryLast(uint32_t width, uint32_t height, uint32_t privateBytes = 0) {
  std::vector<uint8_t> tiff{'I', 'I', 42, 0};
  const auto put = [&tiff](uint64_t value, int count) {
    for (int k = 0; k < count; ++k) tiff.push_back(static_cast<uint8_t>(value >> (8 * k)));
  };
  const uint64_t pixels = uint64_t{width} * height;
  put(8 + pixels + privateBytes, 4);
  for (uint64_t k = 0; k < pixels; ++k) tiff.push_back(static_cast<uint8_t>(k * 7));
  tiff.resize(tiff.size() + privateBytes, 0x5C);
  std::vector<std::array<uint32_t, 4>> entries = {
      {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},      {259, 3, 1, 1},
      {262, 3, 1, 1},     {273, 4, 1, 8},      {277, 3, 1, 1},      {278, 4, 1, height},
      {279, 4, 1, static_cast<uint32_t>(pixels)}};
  if (privateBytes != 0) entries.push_back({65000, 7, privateBytes, static_cast<uint32_t>(8 + pixels)});
  put(entries.size(), 2);
  for (const auto& [tag, type, count, value] : entries) {
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    put(value, 4);
  }
  put(0, 4);
  return tiff;
}

// A cursor: an icon whose type says so, its hot spot where an icon keeps its planes and bits.
inline std::vector<uint8_t> CursorOf(const QImage& image) {
  std::vector<uint8_t> cursor = WrittenAs(image, "ICO");
  if (cursor.size() < 22) return {};
  PutLittle(cursor, 2, 2, 2);
  PutLittle(cursor, 6 + 4, 3, 2);
  PutLittle(cursor, 6 + 6, 4, 2);
  return cursor;
}

// An uncompressed true-colour TGA of 24 bits, its rows from the top (Qt writes none): an ID of its
// own (without, its first bytes would be a cursor's), and the footer of the format's second
// version, which Qt's reader looks for at the end of the bytes it is given.
inline std::vector<uint8_t> TgaOf(const QImage& image) {
  const std::string id = "test";
  std::vector<uint8_t> tga(18, 0);
  tga[0] = static_cast<uint8_t>(id.size());
  tga[2] = 2;
  PutLittle(tga, 12, static_cast<uint32_t>(image.width()), 2);
  PutLittle(tga, 14, static_cast<uint32_t>(image.height()), 2);
  tga[16] = 24;
  tga[17] = 0x20;
  tga.insert(tga.end(), id.begin(), id.end());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      tga.insert(tga.end(), {uint8_t(qBlue(pixel)), uint8_t(qGreen(pixel)), uint8_t(qRed(pixel))});
    }
  }
  const char footer[] = "TRUEVISION-XFILE.";
  tga.insert(tga.end(), 8, 0);
  tga.insert(tga.end(), footer, footer + sizeof footer);
  return tga;
}

inline std::vector<PictureOfAFormat> PicturesOfEveryFormat() {
  QImage image(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 6, y * 8, 128));
  // A 1 x 1 GIF: its screen, two colours, one frame of one code block, the trailer.
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a',  1,    0, 1,   0,   0x80, 0,    0,    255,
                                    0,   0,   0,   0,   0,   0x21, 0xFE, 3, 'a', 'b', 'c',  0,    0x2C, 0,
                                    0,   0,   0,   1,   0,   1,    0,    0, 2,   2,   0x44, 0x01, 0,    0x3B};
  return {
      {"jpeg", WrittenAs(image, "JPEG")},
      {"progressive jpeg", WrittenAs(image, "JPEG", nullptr, true)},
      {"png", WrittenAs(image, "PNG")},
      {"gif", gif},
      {"tiff", WrittenAs(image, "TIFF")},
      // A directory that comes last, after the data of a tag the decoder never uses: the
      // directory libtiff is shown leaves that tag out, and is shorter than the file's.
      {"tiff with its directory last after a private tag of 64 bytes", TiffWithItsDirectoryLast(40, 30, 64)},
      {"tiff with its directory last after a private tag of 5 MiB", TiffWithItsDirectoryLast(40, 30, 5 << 20)},
      {"ppm", WrittenAs(image, "PPM")},
      {"pgm", WrittenAs(image.convertToFormat(QImage::Format_Grayscale8), "PGM")},
      {"pbm", WrittenAs(image.convertToFormat(QImage::Format_Mono), "PBM")},
      {"ppm of text", Text("P3\n# two by two\n2 2\n255\n255 0 0  0 255 0\n0 0 255  9 9 9")},
      {"pbm of text", Text("P1\n3 2\n1 0 1\n0 1 0")},
      {"bmp", WrittenAs(image, "BMP")},
      {"bmp of 8-bit runs", RunLengthBmp(40, 30, 8)},
      {"bmp of 4-bit runs", RunLengthBmp(40, 30, 4)},
      {"bmp of 8-bit runs whose size fields claim 30 MB",
       [] {
         std::vector<uint8_t> bmp = RunLengthBmp(10, 10, 8);
         PutLittle(bmp, 2, 30000000, 4);
         PutLittle(bmp, 34, 30000000, 4);
         return bmp;
       }()},
      {"webp", WrittenAs(image, "WEBP")},
      // Formats only Qt's readers read, handed over to the Qt reader. A TGA has no row here: Qt's
      // reader looks for its footer at the end of the bytes it is given, so one with other bytes
      // after it is none (TgaOf's are drawn found whole).
      {"ico", WrittenAs(image, "ICO")},
      {"cur", CursorOf(image)},
      {"icns", WrittenAs(image.scaled(32, 32), "ICNS")},
  };
}
