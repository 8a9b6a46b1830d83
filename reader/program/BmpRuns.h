#pragma once
// Whether a BMP's run-length pixels are all there: Qt's reader, which decodes them, draws a
// stream that ends early as if the missing runs were background, so a 4 KB file would be shown as
// a picture of millions of made-up pixels.

#include "PictureSource.h"

#include <cstdint>

// True when the runs of the BMP in `source` reach their end-of-picture mark, or cover every row,
// before its pixels end (its image-size field, or the source's end). False for a BMP of another
// kind or one whose headers do not read.
bool BmpRunsComplete(PictureSource& source);
