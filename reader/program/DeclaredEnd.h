#pragma once
// Where the data of a picture only Qt's readers read end, as its own directory says: an icon's
// images may end past the bytes its reader asks for (a mask it skips), and the part sent of a
// picture drawn must hold them all for the reader that draws it.

#include "PictureSource.h"

#include <string>

#include <cstdint>

// The end its directory declares, for a picture whose reader read up to `furthest`: an icon's
// at most a largest mask (32 KiB) past that, since nothing its reader skips can be more. 0 when
// it declares none; the caller bounds it by the file.
uint64_t DeclaredDataEnd(PictureSource& source, const std::string& qtFormat, uint64_t furthest);
