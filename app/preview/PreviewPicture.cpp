#include "PreviewPicture.h"

#include "PictureRows.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPdfDocument>

#include <algorithm>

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

// Whether the device starts as a JPEG whose frame is progressive (of several scans): its reader
// keeps the coefficients of the whole picture, whatever the scale it reads at. The segments
// before the frame are walked within the first 256 KiB only.
bool ProgressiveJpeg(QIODevice& device) {
  const QByteArray head = device.peek(256 * 1024);
  const auto byte = [&head](qsizetype at) { return static_cast<uint8_t>(head[at]); };
  if (head.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  for (qsizetype at = 2; at + 4 <= head.size();) {
    if (byte(at) != 0xFF) return false;
    const uint8_t marker = byte(at + 1);
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    // A start of frame: C0 to CF but for the table markers C4, C8 and CC.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    if (marker == 0xDA || marker == 0xD9) return false;
    const int length = (byte(at + 2) << 8) | byte(at + 3);
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

// Two bytes a coefficient, of up to three full-size components.
qint64 ProgressiveCoefficientBytes(const QSize& size) { return qint64{size.width()} * size.height() * 6; }

}  // namespace

void InstallPictureDecodeLimit() { QImageReader::setAllocationLimit(kPictureDecodeMiB); }

FittedPicture DecodePictureToFit(const PreviewBytes& bytes, const QSize& room) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return {};
  QByteArray data = InPlace(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  return DecodeDeviceToFit(buffer, room);
}

FittedPicture DecodeDeviceToFit(QIODevice& device, const QSize& room) {
  FittedPicture fitted;
  if (device.peek(kPdfMagicSize) == kPdfMagic) {
    fitted.picture = FitPicture(FirstPdfPage(device), room);
    return fitted;
  }
  // Before the reader moves through the header.
  const bool progressive = ProgressiveJpeg(device);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  if (reader.format().isEmpty()) return fitted;
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  const qint64 bound = qint64{kPictureDecodeMiB} * 1024 * 1024;
  if (size.isValid() && !size.isEmpty()) {
    // The reader scales before it turns the picture upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? room.transposed() : room;
    const bool scaled =
        shown.isValid() && !shown.isEmpty() && (size.width() > shown.width() || size.height() > shown.height());
    if (scaled) reader.setScaledSize(size.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // Judged from the header, before anything is decoded. A JPEG of one scan is read at an
    // eighth of its sides at the least, a PNG in rows into the scaled picture; other formats are
    // decoded whole.
    const QByteArray format = reader.format();
    const qint64 least = progressive                 ? ProgressiveCoefficientBytes(size)
                         : format == "jpeg"          ? WholeDecodeBytes((size + QSize(7, 7)) / 8)
                         : scaled && format == "png" ? 0
                                                     : WholeDecodeBytes(size);
    if (least > bound) {
      fitted.tooLarge = true;
      return fitted;
    }
  }
  // BMP, TIFF and 16-bit PNG in rows into the picture shown; the reader would hold them whole.
  std::optional<QImage> rows = DecodeInRows(device, reader.scaledSize().isValid() ? reader.scaledSize() : size);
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
