#pragma once
// Small pictures for tests, made on the spot: a picture of one colour in any format Qt writes, and
// the header of an uncompressed 32-bit BMP (BmpHeader.h).

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

#include "BmpHeader.h"

inline std::vector<uint8_t> EncodedPicture(int width, int height, const char* format, QColor colour = Qt::red) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
