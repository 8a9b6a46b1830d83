#pragma once
// The baseline application of bench_thumbnail_grid: a tile's picture decoded in this process as the
// application decoded it before it had readers, put in place of the reader run
// (CurrentPictureReaderRun). Never the product.

#include "PictureReader.h"

// Makes the image readers' allocation limit the one the application set then (main thread, before
// any decode).
void InstallInProcessDecodeLimit();

// The picture judged from its header (one too large, or no picture, is not decoded), then decoded
// by Qt's image readers scaled as they read it, or in rows for a BMP, a TIFF and a 16-bit or
// palette PNG, within a decode budget of its own.
PictureReaderAnswer DecodedInProcess(const PictureReaderRequest& request, const PictureByteReader& read);
