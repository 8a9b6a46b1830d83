#pragma once
// Decoding and fitting of preview pictures.

#include "PreviewImageCodec.h"

#include <QImage>
#include <QSize>
#include <QString>

// A picture of any format the image plugins read, the first page of a PDF included; null when
// the bytes decode as none.
QImage DecodePreviewPicture(const PreviewBytes& bytes);
// True when the bytes start as a PDF, whose first page DecodePreviewPicture draws.
bool StartsAsPdf(const PreviewBytes& bytes);
// The same read from a file; the image reader's allocation limit bounds what a header can ask for.
QImage DecodePreviewPictureFile(const QString& path);

// Scaled down with its proportions kept when it is wider or taller than the room; else unchanged.
QImage FitPicture(const QImage& picture, const QSize& room);
