#pragma once
// The reader's answer is hostile until checked: a reader that a picture took over may say
// anything. Every field is held to what the request allows and to what fd 4 holds.

#include "PictureReader.h"
#include "ReaderWire.h"

#include <cstdint>

// Fills `answer`'s verdict, format, sides, header and data ends from `wire` when every field is
// one the request allows and the byte count is what `answerFdBytes` holds; false otherwise.
bool TakeCheckedAnswer(const reader_wire::WireAnswer& wire, const PictureReaderRequest& request, uint64_t answerFdBytes,
                       PictureReaderAnswer& answer);
