#pragma once
// Decoding and fitting of preview pictures.

#include "PreviewImageCodec.h"

#include <QImage>
#include <QSize>

// A picture of any format the image plugins read, the first page of a PDF included; null when
// the bytes decode as none.
QImage DecodePreviewPicture(const PreviewBytes& bytes);

// Scaled down with its proportions kept when it is wider or taller than the room; else unchanged.
QImage FitPicture(const QImage& picture, const QSize& room);
