#include "PreviewPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

QImage DecodePreviewPicture(const PreviewBytes& bytes) {
  if (bytes.empty()) return {};
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

QImage FitPicture(const QImage& picture, const QSize& room) {
  if (room.width() <= 0 || room.height() <= 0) return picture;
  if (picture.width() <= room.width() && picture.height() <= room.height()) return picture;
  return picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
