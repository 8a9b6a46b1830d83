#pragma once
// A TIFF's rows from its samples as they lie, for what libtiff's RGBA reader does not read or
// reads badly: samples of floating point (16, 32 or 64 bits), and planes kept apart, whose strips
// it would decode again for every band. Grey or RGB, with or without an alpha, of 8 or 16-bit
// integers or floats, in strips or tiles, each decoded once.

#include "RowScaler.h"

#include <tiffio.h>

namespace NSImageExpansion {

// Whether the picture open in `tiff` is one these rows read.
bool TiffReadAsSamples(TIFF* tiff);
// Its rows, top row first as stored, into `scaler`; false on any damage.
bool ReadTiffSamples(TIFF* tiff, uint32_t width, uint32_t height, RowScaler& scaler);

// The picture as stored turned upright as TIFF's Orientation `orientation` says (2 to 8 mirror
// or turn it; 5 to 8 swap its sides).
NSBitmapImage Upright(const NSBitmapImage& stored, uint16_t orientation);

}  // namespace NSImageExpansion
