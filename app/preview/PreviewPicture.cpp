#include "PreviewPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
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

// The device open for reading, at its start.
QImage DecodePicture(QIODevice& device) {
  if (device.peek(kPdfMagicSize) == kPdfMagic) return FirstPdfPage(device);
  QImageReader reader(&device);
  // Only a format the contents name: a plugin that reads anything would turn any bytes into noise.
  reader.setDecideFormatFromContent(true);
  if (reader.format().isEmpty()) return {};
  reader.setAutoTransform(true);
  return reader.read();
}

}  // namespace

QImage DecodePreviewPicture(const PreviewBytes& bytes) {
  if (bytes.empty()) return {};
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  return DecodePicture(buffer);
}

bool StartsAsPdf(const PreviewBytes& bytes) {
  return bytes.size() >= kPdfMagicSize && std::equal(kPdfMagic, kPdfMagic + kPdfMagicSize, bytes.begin());
}

QImage DecodePreviewPictureFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return {};
  return DecodePicture(file);
}

QImage FitPicture(const QImage& picture, const QSize& room) {
  if (room.width() <= 0 || room.height() <= 0) return picture;
  if (picture.width() <= room.width() && picture.height() <= room.height()) return picture;
  return picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
