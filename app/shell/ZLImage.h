#pragma once

// Image helpers for pictures attached to a feedback form: JPEG data at a compression rate, and
// an aspect fill into a target size.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <optional>

namespace ZLImage {

// JPEG data of the image at a rate from 0.0 (strongest compression) to 1.0 (best quality);
// nullopt for a null image.
std::optional<QByteArray> compressedImageDataWithImg(const QImage& image, double rate);

// A new image of exactly the target size, filled by the scaled and centred source (the sides
// that overflow are cut equally). The source itself when it is null or empty, or when the
// target width or height is 0 or below.
QImage resizeImage1(const QImage& image, const QSizeF& size);

// The part of a source of size w x h that an aspect fill into W x H keeps, in source coordinates.
QRectF AspectFillSourceRect(const QSizeF& source, const QSizeF& target);

}  // namespace ZLImage
