#pragma once
// A PNM picture (P1 to P6: bitmap, grey or colour, as text or bytes, 8 or 16 bits a sample) read a
// row at a time straight into the picture shown: the lean reader reads PNMs without Qt.

#include "NSImageExpansion.h"
#include "PictureSource.h"
#include "RowScaler.h"

// False for anything else, a damaged or cut picture or one past the room's mostPixels; `image`
// is filled only on success.
bool DecodePnmToFit(PictureSource& source, const NSImageExpansion::FitRoom& room, NSBitmapImage& image);
