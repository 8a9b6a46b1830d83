#pragma once
// BMP, TIFF and 16-bit PNG pictures decoded in rows straight into the picture at the size it is
// shown at, their bytes read from the device a piece at a time: a decode costs the small picture,
// never the source's pixels (the image reader holds these whole before it scales them).

#include "PictureHeader.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

// The picture at `size`, the size the image reader would scale it to, its decoder chosen by the
// `header` read of it; nullopt for another kind of picture or one these rows do not read (the
// device is left where it was, for the image reader).
std::optional<QImage> DecodeInRows(QIODevice& device, const QSize& size, const PictureHeader& header);
