#pragma once
// A picture written as a BMP of any of the forms readers meet: every information header size, its
// pixels of 1 to 32 bits with or without masks (an alpha mask too), stored bottom row first or top
// row first. Qt writes only a few of these.

#include <QImage>

#include <cstdint>
#include <vector>

struct BmpForm {
  uint32_t headerBytes = 40;  // 12 (the oldest header), 40, 56, 108 or 124
  uint16_t bits = 24;         // 1, 4 and 8 through a palette of the picture's first colours
  uint32_t compression = 0;   // 0 plain, 3 masks, 6 masks with alpha's
  uint32_t masks[4] = {};     // red, green, blue, alpha: where the header (or what follows it) holds them
  bool topDown = false;
};

// `picture`'s pixels as `form` stores them. An 8-bit palette picture keeps its own colour table;
// others are given a palette of as many colours as the bits tell.
inline std::vector<uint8_t> BmpOf(const QImage& picture, const BmpForm& form) {
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  const uint32_t width = static_cast<uint32_t>(argb.width()), height = static_cast<uint32_t>(argb.height());
  const bool palette = form.bits <= 8;
  QImage indexed;
  if (palette && picture.format() == QImage::Format_Indexed8 && form.bits == 8) {
    indexed = picture;
  } else if (palette) {
    QList<QRgb> few;
    const int count = 1 << form.bits;
    for (int k = 0; k < count; ++k) few.push_back(qRgb(k * 255 / (count - 1), 128, 255 - k * 255 / (count - 1)));
    indexed = argb.convertToFormat(QImage::Format_Indexed8, few, Qt::ThresholdDither);
  }
  const bool masksAfter = form.headerBytes == 40 && (form.compression == 3 || form.compression == 6);
  const uint32_t masksBytes = masksAfter ? (form.compression == 6 ? 16 : 12) : 0;
  const uint32_t entry = form.headerBytes == 12 ? 3 : 4;
  const uint32_t colours = palette ? static_cast<uint32_t>(indexed.colorCount()) : 0;
  const uint32_t pixelsAt = 14 + form.headerBytes + masksBytes + colours * entry;
  const uint32_t stride = (width * form.bits + 31) / 32 * 4;
  std::vector<uint8_t> out(pixelsAt + size_t{stride} * height, 0);
  const auto put = [&out](size_t at, uint32_t value, size_t count) {
    for (size_t k = 0; k < count; ++k) out[at + k] = static_cast<uint8_t>(value >> (8 * k));
  };
  out[0] = 'B', out[1] = 'M';
  put(2, static_cast<uint32_t>(out.size()), 4);
  put(10, pixelsAt, 4);
  put(14, form.headerBytes, 4);
  if (form.headerBytes == 12) {
    put(18, width, 2), put(20, height, 2), put(22, 1, 2), put(24, form.bits, 2);
  } else {
    put(18, width, 4);
    put(22, form.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(height)) : height, 4);
    put(26, 1, 2), put(28, form.bits, 2), put(30, form.compression, 4);
    put(34, stride * height, 4);
    put(46, colours, 4);
    // The masks lie right after a 40-byte header, or in place in a larger one.
    const size_t masksAt = 14 + 40;
    const size_t maskCount = form.headerBytes >= 56 || form.compression == 6 ? 4 : 3;
    if (form.headerBytes > 40 || masksAfter)
      for (size_t c = 0; c < maskCount; ++c) put(masksAt + 4 * c, form.masks[c], 4);
    if (form.headerBytes >= 108) put(14 + 56, 0x73524742, 4);  // sRGB
  }
  for (uint32_t k = 0; k < colours; ++k) {
    const QRgb colour = indexed.color(static_cast<int>(k));
    const size_t at = 14 + form.headerBytes + masksBytes + size_t{k} * entry;
    out[at] = static_cast<uint8_t>(qBlue(colour)), out[at + 1] = static_cast<uint8_t>(qGreen(colour));
    out[at + 2] = static_cast<uint8_t>(qRed(colour));
  }
  // A channel's 8 bits placed under its mask, scaled to the mask's width.
  const auto under = [](uint32_t mask, int value) -> uint32_t {
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const uint32_t largest = mask >> shift;
    return ((static_cast<uint32_t>(value) * largest + 127) / 255) << shift;
  };
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = &out[pixelsAt + size_t{stride} * (form.topDown ? y : height - 1 - y)];
    for (uint32_t x = 0; x < width; ++x) {
      const QRgb pixel = reinterpret_cast<const QRgb*>(argb.constScanLine(static_cast<int>(y)))[x];
      if (palette) {
        const uint32_t index = indexed.pixelIndex(static_cast<int>(x), static_cast<int>(y));
        const uint32_t bit = x * form.bits;
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - form.bits - bit % 8));
      } else if (form.bits == 24) {
        row[x * 3] = static_cast<uint8_t>(qBlue(pixel)), row[x * 3 + 1] = static_cast<uint8_t>(qGreen(pixel));
        row[x * 3 + 2] = static_cast<uint8_t>(qRed(pixel));
      } else {
        const bool plain = form.compression == 0;
        const uint32_t red = plain ? (form.bits == 16 ? 0x7C00 : 0xFF0000) : form.masks[0];
        const uint32_t green = plain ? (form.bits == 16 ? 0x03E0 : 0x00FF00) : form.masks[1];
        const uint32_t blue = plain ? (form.bits == 16 ? 0x001F : 0x0000FF) : form.masks[2];
        // A plain 32-bit pixel's fourth byte carries the alpha all the same, as writers put it.
        const uint32_t alpha = plain ? (form.bits == 32 ? 0xFF000000 : 0) : form.masks[3];
        const uint32_t value = under(red, qRed(pixel)) | under(green, qGreen(pixel)) | under(blue, qBlue(pixel)) |
                               under(alpha, qAlpha(pixel));
        for (uint32_t k = 0; k < form.bits / 8u; ++k)
          row[x * (form.bits / 8u) + k] = static_cast<uint8_t>(value >> (8 * k));
      }
    }
  }
  return out;
}
