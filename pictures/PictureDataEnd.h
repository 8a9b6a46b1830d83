#pragma once
// Where a picture's own bytes end, found by walking them as its decoder reads them: a JPEG at the
// end of image after its last scan, a PNG after its IEND chunk, a GIF at its trailer, a PNM after
// its rows, a TIFF at the furthest byte of its first directory, the tag data its decoder uses and
// its strips or tiles. What follows (the rest of a record carved past the picture) is none of its
// own and is never sent with it. Bytes that end in a JPEG's end of image, or in a PNG's IEND chunk,
// are taken as one whole picture, unwalked. The walks are bounded in steps; the bytes are hostile.

#include "PictureHeader.h"
#include "PictureSource.h"

#include <cstdint>
#include <optional>

// The end of the picture in `source` of the format `header` names (its header found), within the
// source; nullopt when the walk found no end (its bytes end first, or it passed its bound, or the
// format is not one of these): the caller keeps the source's end.
std::optional<uint64_t> PictureDataEnd(PictureSource& source, const PictureHeader& header);

// Whether the walk of `format` reads every byte of the picture (JPEG, GIF, PNM of text) rather
// than its structure alone.
bool DataEndReadsEveryByte(PictureFormat format);

// The most bytes a valid picture of what its found header says can code its pixels in, past its
// header, for the formats whose end a walk finds (JPEG, PNG, GIF, PNM): its sides at the most its
// format may take a sample, with room to spare. A walk looks no further than this past the header's
// share, and a picture whose end it does not find there is sent no further: its decode could use
// no more. UINT64_MAX for a format whose end is not walked for (its own fields say it) or a header
// not found.
uint64_t MostPictureBytes(const PictureHeader& header);
