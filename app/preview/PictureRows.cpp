/*
 * Decodes a picture through a row decoder chosen by its header, then copies the resulting RGBA
 * rows into a QImage. Whatever the decoder's outcome, the device returns to its starting position,
 * so a caller given nullopt can try another reader on it.
 */
#include "PictureRows.h"

#include "PictureDeviceSource.h"
#include "FittedDecoders.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace NSImageExpansion;

using RowDecoder = bool (*)(PictureSource&, const FitRoom&, NSBitmapImage&);

// A null result means these rows leave the picture alone: an 8-bit PNG without a palette gets
// none, a 16-bit one gets DecodePngToFit.
RowDecoder DecoderOf(const PictureHeader& header) {
  switch (header.format) {
    case PictureFormat::bmp:
      return DecodeBmpToFit;
    case PictureFormat::tiff:
      return DecodeTiffToFit;
    case PictureFormat::png:
      // 16 bits, which Qt's reader holds whole, and palettes, whose transparency its scaled
      // read drops.
      return header.bitDepth == 16 || header.palette ? DecodePngToFit : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<QImage> DecodeInRows(QIODevice& device, const QSize& size, const PictureHeader& header) {
  if (device.isSequential() || !size.isValid() || size.isEmpty()) return std::nullopt;
  PictureDeviceSource source(device);
  const qint64 at = device.pos();
  const RowDecoder decode = DecoderOf(header);
  NSBitmapImage image;
  const FitRoom room{static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()), kMaxFittedPixels, true};
  const bool read = decode != nullptr && decode(source, room, image);
  device.seek(at);
  if (!read) return std::nullopt;
  QImage picture(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
  if (picture.isNull()) return std::nullopt;
  // Four bytes a pixel, widened before multiplying: at width 100 a row takes 400 bytes and row 2
  // starts at byte 800.
  const size_t rowBytes = size_t{image.width} * 4;
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(picture.scanLine(static_cast<int>(y)), &image.rgba[y * rowBytes], rowBytes);
  return picture;
}
