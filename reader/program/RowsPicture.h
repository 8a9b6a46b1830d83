#pragma once
// A BMP, a TIFF, a 16-bit PNG or a PNG of a palette decoded in rows straight into the picture shown:
// Qt's readers hold them whole, and its scaled read drops a palette's transparency.

#include "PictureHeader.h"
#include "PictureSource.h"

#include <QImage>
#include <QSize>

#include <optional>

// The picture at `size`, the size the image reader would scale it to, by the row decoder of the
// format `header` names; nullopt for another kind of picture or one these rows do not read.
std::optional<QImage> DecodeInRows(PictureSource& source, const QSize& size, const PictureHeader& header);
