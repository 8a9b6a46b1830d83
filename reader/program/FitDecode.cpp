#include "FitDecode.h"

#include "BmpPixels.h"
#include "RowsPicture.h"
#include "SourceDevice.h"

#include <QImageReader>
#include <QPdfDocument>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr int kPdfLongSide = 1600;

// The bytes a whole decode of a `size` picture takes, at four a pixel: what Qt's reader holds a
// picture it reads whole to against its allocation limit, whatever the format it reads it to.
qint64 WholeDecodeBytes(const QSize& size) { return qint64{size.width()} * size.height() * 4; }

qint64 AllocationBound() { return qint64{QImageReader::allocationLimit()} * 1024 * 1024; }

FittedPicture FirstPdfPage(QIODevice& device, const QSize& room) {
  FittedPicture fitted;
  QPdfDocument document;
  document.load(&device);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return fitted;
  const QSizeF points = document.pagePointSize(0);
  if (points.width() <= 0 || points.height() <= 0) return fitted;
  const QSize pixels = points.scaled(kPdfLongSide, kPdfLongSide, Qt::KeepAspectRatio).toSize();
  fitted.size = pixels;
  fitted.picture = FitPicture(document.render(0, pixels), room);
  return fitted;
}

// Qt's name of a format our header readers judged.
QByteArray QtFormatOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::jpeg:
      return "jpeg";
    case PictureFormat::png:
      return "png";
    case PictureFormat::bmp:
      return "bmp";
    case PictureFormat::gif:
      return "gif";
    case PictureFormat::tiff:
      return "tiff";
    case PictureFormat::webp:
      return "webp";
    case PictureFormat::pnm:
      // Qt's reader of the three kinds reads which one the header says.
      return "ppm";
    default:
      return {};
  }
}

}  // namespace

void InstallAllocationLimit(uint64_t memoryBytes) {
  const uint64_t mib = std::clamp<uint64_t>(memoryBytes / (1024 * 1024), 1, std::numeric_limits<int>::max());
  QImageReader::setAllocationLimit(static_cast<int>(mib));
}

FittedPicture DecodeToFit(PictureSource& source, const Judgement& judged, const QSize& room) {
  SourceDevice device(source);
  if (judged.pdf) return FirstPdfPage(device, room);
  FittedPicture fitted;
  const bool ours = judged.verdict == PictureVerdict::draw && judged.qtFormat.empty();
  // The format the judgement named, never decided from the content again.
  QImageReader reader(&device, ours ? QtFormatOf(judged.header.format) : QByteArray::fromStdString(judged.qtFormat));
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  // Qt's BMP reader tells a picture stored top row first by a negative height.
  if (size.height() < 0 && size.height() != std::numeric_limits<int>::min()) size.setHeight(-size.height());
  // A header ours reads that Qt's reader does not (a BMP of a 52- or 56-byte header): its sides.
  if ((!size.isValid() || size.isEmpty()) && ours && judged.header.width <= INT_MAX &&
      judged.header.height <= INT_MAX) {
    size = QSize(static_cast<int>(judged.header.width), static_cast<int>(judged.header.height));
  }
  fitted.size = size;
  QSize target;
  if (size.isValid() && !size.isEmpty()) {
    // The reader scales before it turns the picture upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? room.transposed() : room;
    const bool scaled =
        shown.isValid() && !shown.isEmpty() && (size.width() > shown.width() || size.height() > shown.height());
    if (scaled) {
      target = size.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
      reader.setScaledSize(target);
    }
  }
  // Asked before the read: whether it reads the picture whole, then scales it.
  const bool readWhole = !target.isValid() || !reader.supportsOption(QImageIOHandler::ScaledSize);
  const bool bmp = ours && judged.header.format == PictureFormat::bmp;
  std::optional<QImage> rows =
      ours ? DecodeInRows(source, target.isValid() ? target : size, judged.header) : std::nullopt;
  if (rows) {
    fitted.picture = std::move(*rows);
  } else if (bmp && judged.header.rows) {
    // A BMP our rows read and refuse is damaged or cut: Qt's reader would make up what is missing.
  } else if (!bmp || BmpRunsComplete(source)) {
    fitted.picture = reader.read();
  }
  fitted.furthest = device.Furthest();
  // A picture the reader refused for its allocation limit is no damaged one.
  fitted.tooLarge = fitted.picture.isNull() && size.isValid() && WholeDecodeBytes(size) > AllocationBound();
  if (fitted.tooLarge && readWhole) fitted.neededBytes = static_cast<uint64_t>(WholeDecodeBytes(size));
  return fitted;
}

QImage FitPicture(const QImage& picture, const QSize& room) {
  if (room.width() <= 0 || room.height() <= 0) return picture;
  if (picture.width() <= room.width() && picture.height() <= room.height()) return picture;
  return picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
