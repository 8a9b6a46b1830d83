/*
 * Picks a row decoder by the header's format, runs it within the given size and copies its RGBA
 * rows into a QImage.
 */
#include "RowsPicture.h"

#include "FittedDecoders.h"

#include <cstring>

namespace {

using namespace NSImageExpansion;

using RowDecoder = bool (*)(PictureSource&, const FitRoom&, NSBitmapImage&);

RowDecoder RowDecoderOf(const PictureHeader& header) {
  switch (header.format) {
    case PictureFormat::bmp:
      return DecodeBmpToFit;
    case PictureFormat::tiff:
      return DecodeTiffToFit;
    case PictureFormat::png:
      // Other PNGs get no row decoder, so DecodeInRows gives nullopt for them.
      return header.bitDepth == 16 || header.palette ? DecodePngToFit : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<QImage> DecodeInRows(PictureSource& source, const QSize& size, const PictureHeader& header) {
  const RowDecoder decode = RowDecoderOf(header);
  // A negative side must not reach the casts below, where it would turn into a huge unsigned one.
  if (decode == nullptr || !size.isValid() || size.isEmpty()) return std::nullopt;
  NSBitmapImage image;
  const FitRoom room{static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()), kMaxFittedPixels, true};
  if (!decode(source, room, image)) return std::nullopt;
  QImage picture(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
  if (picture.isNull()) return std::nullopt;
  // The decoded rows lie without gaps: at a width of 10, row 3 starts at byte 120. The copy gives
  // the QImage pixels of its own, which outlive image.
  const size_t rowBytes = size_t{image.width} * 4;
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(picture.scanLine(static_cast<int>(y)), &image.rgba[y * rowBytes], rowBytes);
  return picture;
}
