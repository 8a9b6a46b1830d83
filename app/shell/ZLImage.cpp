/*
 * Turns a QImage into JPEG bytes, or redraws it to fill a target size without distortion. For the
 * second, resizeImage1 turns away empty sizes, AspectFillSourceRect picks the part of the source
 * to keep, and QPainter scales that part onto a new canvas.
 */
#include "ZLImage.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ZLImage {

std::optional<QByteArray> compressedImageDataWithImg(const QImage& image, double rate) {
  if (image.isNull()) return std::nullopt;
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  // Qt takes a quality from 0 to 100: a rate of 0.5 gives 50, and 1.7 is held to 100.
  const int quality = static_cast<int>(std::lround(std::clamp(rate, 0.0, 1.0) * 100.0));
  if (!image.save(&buffer, "JPEG", quality)) return std::nullopt;
  return data;
}

QRectF AspectFillSourceRect(const QSizeF& source, const QSizeF& target) {
  // Both source sides must be above zero here. The larger scale is the one that covers the whole
  // target: 400x200 into 100x100 has scales 0.25 and 0.5, so 0.5 keeps a 200x200 part starting at
  // x = 100.
  const double scaleX = target.width() / source.width();
  const double scaleY = target.height() / source.height();
  const double scale = std::max(scaleX, scaleY);
  const double width = target.width() / scale;
  const double height = target.height() / scale;
  if (scaleX > scaleY) return QRectF(0, (source.height() - height) / 2, width, height);
  if (scaleY > scaleX) return QRectF((source.width() - width) / 2, 0, width, height);
  return QRectF(0, 0, width, height);
}

QImage resizeImage1(const QImage& image, const QSizeF& size) {
  // An empty source has no scale to fill with; it would divide by zero.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return image;
  if (size.width() <= 0 || size.height() <= 0) return image;
  const QSize target(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
  QImage result(target, QImage::Format_ARGB32_Premultiplied);
  // A new QImage starts with undefined pixels, which would show wherever the drawing does not
  // reach.
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, size.width(), size.height()), image,
                    AspectFillSourceRect(QSizeF(image.size()), size));
  return result;
}

}  // namespace ZLImage
