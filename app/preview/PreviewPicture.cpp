#include "PreviewPicture.h"

#include "PictureDeviceSource.h"
#include "PictureDecodeBudget.h"
#include "PictureRows.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPdfDocument>

#include <algorithm>
#include <limits>

namespace {

constexpr int kPdfLongSide = 1600;
constexpr char kPdfMagic[] = "%PDF-";
constexpr qsizetype kPdfMagicSize = sizeof kPdfMagic - 1;

QImage FirstPdfPage(QIODevice& device) {
  QPdfDocument document;
  document.load(&device);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return {};
  const QSizeF points = document.pagePointSize(0);
  if (points.width() <= 0 || points.height() <= 0) return {};
  const QSize pixels = points.scaled(kPdfLongSide, kPdfLongSide, Qt::KeepAspectRatio).toSize();
  return document.render(0, pixels);
}

// Read in place: the caller's bytes outlive the buffer.
QByteArray InPlace(const PreviewBytes& bytes) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The bytes a whole decode of a `size` picture takes, at four a pixel.
qint64 WholeDecodeBytes(const QSize& size) { return qint64{size.width()} * size.height() * 4; }

// The header read through the device, wherever it lies; the device is left at its start.
PictureHeader DeviceHeader(QIODevice& device) {
  PictureDeviceSource source(device);
  const PictureHeader header = ReadPictureHeader(
      [&source](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
        return source.ReadAt(offset, into, static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX)));
      },
      source.Size());
  device.seek(0);
  return header;
}

}  // namespace

void InstallPictureDecodeLimit() { QImageReader::setAllocationLimit(static_cast<int>(kPictureDecodeMiB)); }

FittedPicture DecodePictureToFit(const PreviewBytes& bytes, const QSize& room, std::chrono::milliseconds wait,
                                 uint64_t fileBytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return {};
  QByteArray data = InPlace(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  return DecodeDeviceToFit(buffer, room, wait, fileBytes);
}

FittedPicture DecodeDeviceToFit(QIODevice& device, const QSize& room, std::chrono::milliseconds wait,
                                uint64_t fileBytes) {
  FittedPicture fitted;
  if (device.peek(kPdfMagicSize) == kPdfMagic) {
    fitted.picture = FitPicture(FirstPdfPage(device), room);
    return fitted;
  }
  // Judged from the header, wherever it lies, before the reader reads anything: a header no
  // reader takes is not decoded, nor bytes that end before it: the whole file is no picture, and
  // the start of a larger one is what was sent of a picture not drawn.
  const PictureHeader header = DeviceHeader(device);
  const bool part = fileBytes > static_cast<uint64_t>(std::max<qint64>(device.size(), 0));
  const PictureVerdict verdict = JudgePicture(header, part);
  if (verdict == PictureVerdict::notPicture) return fitted;
  if (verdict == PictureVerdict::tooLarge) {
    fitted.tooLarge = true;
    return fitted;
  }
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  if (reader.format().isEmpty()) return fitted;
  reader.setAutoTransform(true);
  QSize size = reader.size();
  // Qt's BMP reader tells a picture stored top row first by a negative height.
  if (size.height() < 0 && size.height() != std::numeric_limits<int>::min()) size.setHeight(-size.height());
  const qint64 bound = qint64{kPictureDecodeMiB} * 1024 * 1024;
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
    // A format read here without its header (other readers) is decoded whole.
    if (verdict == PictureVerdict::unjudged && WholeDecodeBytes(size) > bound) {
      fitted.tooLarge = true;
      return fitted;
    }
  }
  // What this decode may take at its largest, held in the budget while it runs.
  const uint64_t cost = verdict == PictureVerdict::draw
                            ? PictureDecodeBytes(header, static_cast<uint32_t>(std::max(target.width(), 0)),
                                                 static_cast<uint32_t>(std::max(target.height(), 0)))
                        : size.isValid() ? static_cast<uint64_t>(WholeDecodeBytes(size) + WholeDecodeBytes(target))
                                         : static_cast<uint64_t>(bound);
  const PictureDecodeReservation reservation = PictureDecodeReservation::Reserve(cost, wait);
  if (!reservation) {
    fitted.busy = true;
    return fitted;
  }
  // BMP, TIFF and 16-bit PNG in rows into the picture shown; the reader would hold them whole.
  std::optional<QImage> rows = DecodeInRows(device, target.isValid() ? target : size, header);
  fitted.picture = rows ? std::move(*rows) : reader.read();
  // A picture the reader refused for its allocation limit is no damaged one.
  fitted.tooLarge = fitted.picture.isNull() && size.isValid() && WholeDecodeBytes(size) > bound;
  return fitted;
}

bool LooksLikePicture(const PreviewBytes& bytes) {
  if (StartsAsPdf(bytes)) return true;
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  QByteArray data = InPlace(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  return !reader.format().isEmpty() && reader.canRead();
}

bool StartsAsPdf(const PreviewBytes& bytes) {
  return bytes.size() >= kPdfMagicSize && std::equal(kPdfMagic, kPdfMagic + kPdfMagicSize, bytes.begin());
}

QImage FitPicture(const QImage& picture, const QSize& room) {
  if (room.width() <= 0 || room.height() <= 0) return picture;
  if (picture.width() <= room.width() && picture.height() <= room.height()) return picture;
  return picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
