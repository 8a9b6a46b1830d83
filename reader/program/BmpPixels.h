#pragma once
// Where a BMP's pixels end, and whether its run-length pixels are all there: Qt's reader, which
// decodes those, draws a stream that ends early as if the missing runs were background, so a 4 KB
// file would be shown as a picture of millions of made-up pixels.

#include "BmpHead.h"

#include <cstdint>
#include <optional>

// Where the pixels of the BMP whose headers are `bmp` end as its headers say: after its rows, or where the
// image-size field says for compressed pixels (the file-size field's claim is never taken).
// nullopt when they do not say (compressed pixels of no image size). Saturates.
std::optional<uint64_t> BmpClaimedDataEnd(PictureSource& source, const BmpHead& bmp);

// True when the runs of the BMP in `source` reach their end-of-picture mark, or cover every row,
// before its pixels end (its image-size field, or the source's end). False for a BMP of another
// kind or one whose headers do not read.
bool BmpRunsComplete(PictureSource& source);
// Where those runs end (after the end-of-picture mark, or the run that covers the last row): the
// picture's data end. nullopt when they do not complete, as BmpRunsComplete.
std::optional<uint64_t> BmpRunsEnd(PictureSource& source);
