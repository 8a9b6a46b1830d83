#pragma once
// How the application reads a found picture: in a reader process of the program beside it
// (PictureReader.h). Tests put a reader of their own in its place (one that hangs or crashes).

#include "PictureReader.h"

#include <functional>

using PictureReaderRun = std::function<PictureReaderAnswer(const PictureReaderRequest&, const PictureByteReader&)>;

// The run in use; set it only while no picture is being read (tests, before and after).
PictureReaderRun& CurrentPictureReaderRun();
