#include "PictureRows.h"

#include "FittedDecoders.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace NSImageExpansion;

// A device open for reading, read at any offset.
class DeviceSource final : public PictureSource {
 public:
  explicit DeviceSource(QIODevice& device) : device_(device) {}
  uint64_t Size() const override { return static_cast<uint64_t>(std::max<qint64>(device_.size(), 0)); }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override {
    if (at >= Size() || !device_.seek(static_cast<qint64>(at))) return 0;
    const qint64 got =
        device_.read(reinterpret_cast<char*>(out), static_cast<qint64>(std::min<uint64_t>(count, INT32_MAX)));
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  QIODevice& device_;
};

using RowDecoder = bool (*)(PictureSource&, const FitRoom&, NSBitmapImage&);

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
  DeviceSource source(device);
  const qint64 at = device.pos();
  const RowDecoder decode = DecoderOf(header);
  NSBitmapImage image;
  const FitRoom room{static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()), kMaxFittedPixels, true};
  const bool read = decode != nullptr && decode(source, room, image);
  device.seek(at);
  if (!read) return std::nullopt;
  QImage picture(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
  if (picture.isNull()) return std::nullopt;
  const size_t rowBytes = size_t{image.width} * 4;
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(picture.scanLine(static_cast<int>(y)), &image.rgba[y * rowBytes], rowBytes);
  return picture;
}
