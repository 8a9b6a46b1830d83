#include "PreviewPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPdfDocument>

namespace {

constexpr int kPdfLongSide = 1600;

QImage FirstPdfPage(QBuffer& buffer) {
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return {};
  const QSizeF points = document.pagePointSize(0);
  if (points.width() <= 0 || points.height() <= 0) return {};
  const QSize pixels = points.scaled(kPdfLongSide, kPdfLongSide, Qt::KeepAspectRatio).toSize();
  return document.render(0, pixels);
}

}  // namespace

QImage DecodePreviewPicture(const PreviewBytes& bytes) {
  if (bytes.empty()) return {};
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  if (data.startsWith("%PDF-")) return FirstPdfPage(buffer);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

QImage FitPicture(const QImage& picture, const QSize& room) {
  if (room.width() <= 0 || room.height() <= 0) return picture;
  if (picture.width() <= room.width() && picture.height() <= room.height()) return picture;
  return picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
