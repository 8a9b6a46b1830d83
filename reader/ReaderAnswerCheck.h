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

// A reader's "needs" answer (reader_wire::kNeedsMemoryVerdict): its need when it is more than the
// request's ceiling, within kMostNeededBytes, and nothing else was said or written; 0 otherwise.
uint64_t CheckedNeededBytes(const reader_wire::WireAnswer& wire, const PictureReaderRequest& request,
                            uint64_t answerFdBytes);
