#pragma once
// A JPEG's EXIF orientation, and a picture turned upright by it, as Qt's reader turned photographs
// taken on their side: the lean reader reads JPEGs without Qt.

#include "NSImageExpansion.h"
#include "PictureSource.h"

// 1 to 8 as its first EXIF segment before the first scan says; 1 when none says otherwise.
int JpegOrientation(PictureSource& source);

// Orientations 5 to 8 turn the picture a quarter: its width becomes its height.
inline bool TurnsQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

// The picture as it is to be seen, for an orientation of 1 to 8.
NSBitmapImage Upright(NSBitmapImage stored, int orientation);
