#pragma once
// A progressive JPEG read at an eighth of its sides from its DC coefficients alone, as libjpeg's
// eighth scale reads them (one sample a block): its DC scans are decoded, every other scan is
// passed over unread. libjpeg keeps all 64 coefficients of every block of a progressive picture
// whatever the scale (360 MiB for 60 MP of 4:4:4 sampling) and decodes every scan; this costs one
// number a block and the DC scans' time. Chroma sampled down is repeated over the blocks it
// covers (libjpeg's eighth scale widens it from a few of its AC coefficients).

#include "PictureSource.h"
#include "RowScaler.h"

#include <cstdint>

namespace NSImageExpansion {

// The picture's rows at an eighth, `width` x `height` (its frame's sides divided by 8, rounded
// up), into `scaler`, top first. False, with no row given, for a picture this does not read (not
// progressive Huffman of 8 bits, not grey or YCbCr, sampling that is no whole multiple, a frame
// whose eighth is other than `width` x `height`), whose tables
// are broken, or whose scans pass the progression's order or any progression's count: libjpeg
// reads those, as it reads them at any scale. Scans cut or damaged leave their blocks grey, as
// libjpeg leaves them.
bool ReadJpegDcRows(PictureSource& source, uint32_t width, uint32_t height, RowScaler& scaler);

}  // namespace NSImageExpansion
