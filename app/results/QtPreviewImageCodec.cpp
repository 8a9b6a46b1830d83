#include "QtPreviewImageCodec.h"

#include "PreviewPicture.h"

#include <QBuffer>
#include <QImage>

namespace {

QImage Decode(const PreviewBytes& data) {
  return QImage::fromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()));
}

}  // namespace

PreviewImageCodec QtPreviewImageCodec() {
  PreviewImageCodec codec;
  // A PDF is passed on as it is: the picture window draws its first page on the main thread (or
  // says it cannot). This check runs on a connection's reply thread, where Qt's PDF document
  // leaves what it loads unfreed.
  codec.isImage = [](const PreviewBytes& data) {
    return StartsAsPdf(data) || (!data.empty() && data.size() <= INT32_MAX && !Decode(data).isNull());
  };
  codec.compress = [](const PreviewBytes& data, int64_t aimKB) -> std::optional<PreviewBytes> {
    if (data.empty() || data.size() > INT32_MAX) return std::nullopt;
    const QImage image = Decode(data);
    if (image.isNull()) return std::nullopt;
    // The factor aim * 1000 / length, best quality from 1 up.
    const double factor = static_cast<double>(aimKB) * 1000.0 / static_cast<double>(data.size());
    const int quality = factor >= 1.0 ? 100 : static_cast<int>(std::max(0.0, factor) * 100.0);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality) || encoded.isEmpty()) return std::nullopt;
    return PreviewBytes(encoded.begin(), encoded.end());
  };
  return codec;
}

void InstallQtPreviewImageCodec() { CurrentPreviewImageCodec() = QtPreviewImageCodec(); }
