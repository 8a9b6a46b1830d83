#pragma once
// What both reader programs' tasks share: the answer of a judgement, the bytes written to fd 4 and
// the kept thumbnail's quality.

#include "Judgement.h"
#include "NSImageExpansion.h"
#include "ParentBytes.h"
#include "PictureSource.h"
#include "ReaderWire.h"

#include <cstddef>
#include <cstdint>

// All `count` bytes to fd 4; false when they could not be written.
bool WriteAnswerBytes(const uint8_t* from, size_t count);

// The answer's fields of a judgement; unjudged becomes no picture.
reader_wire::WireAnswer Judged(const Judgement& judged);

// The answer, before any decode, of a picture whose decode needs at least `neededBytes`, more than
// the request's ceiling: told as more than the ceiling, and at most kMostNeededBytes.
reader_wire::WireAnswer NeedsMemory(uint64_t neededBytes, const PictureReaderRequest& request);

// The answer of a picture drawn for the kept thumbnail: `picture` encoded as its JPEG and written
// to fd 4; no picture when it does not encode.
reader_wire::WireAnswer WithCompressed(const NSBitmapImage& picture, const PictureReaderRequest& request,
                                       reader_wire::WireAnswer answer);
