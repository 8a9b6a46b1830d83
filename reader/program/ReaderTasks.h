#pragma once
// The reader's three tasks: judge, fit and compress. Each answers the fields the parent checks,
// and fit and compress write the picture's bytes to fd 4 first.

#include "ParentBytes.h"
#include "ReaderWire.h"

reader_wire::WireAnswer RunTask(const PictureReaderRequest& request, ParentBytes& bytes);
