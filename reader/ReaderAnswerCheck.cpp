/*
 * Holds what a reader process answered against the request it was given, before the caller's
 * answer takes any of it. TakeCheckedAnswer passes the codes, byte count, offsets and picture
 * sides through the helpers and copies fields only once every check has held. CheckedNeededBytes
 * deals apart with a reader that answers only how much memory its decode needs.
 */
#include "ReaderAnswerCheck.h"

#include <algorithm>

namespace {

using reader_wire::WireAnswer;

bool KnownVerdict(uint8_t verdict) {
  // Never unjudged: a format no reader decodes is no picture.
  return verdict == static_cast<uint8_t>(PictureVerdict::draw) ||
         verdict == static_cast<uint8_t>(PictureVerdict::tooLarge) ||
         verdict == static_cast<uint8_t>(PictureVerdict::notPicture);
}

// The type is unsigned, so one upper bound is enough; a format numbered above pnm is refused until
// this bound moves.
bool KnownFormat(uint8_t format) { return format <= static_cast<uint8_t>(PictureFormat::pnm); }

// Sides of at least one pixel, within the room (a side of 0 bounds nothing) and the pixel bound.
bool WithinRoom(uint32_t width, uint32_t height, uint32_t roomWidth, uint32_t roomHeight) {
  if (width == 0 || height == 0) return false;
  if (roomWidth != 0 && width > roomWidth) return false;
  if (roomHeight != 0 && height > roomHeight) return false;
  // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass.
  return uint64_t{width} * height <= reader_wire::kMostShownPixels;
}

// The picture's bytes a drawn answer of the task comes with.
bool PictureBytesFit(const WireAnswer& wire, const PictureReaderRequest& request) {
  switch (request.task) {
    case PictureReaderTask::fit:
      // Four bytes a pixel, exactly: 200 x 100 shown needs a byteCount of 80000.
      return WithinRoom(wire.shownWidth, wire.shownHeight, request.width, request.height) &&
             wire.byteCount == uint64_t{wire.shownWidth} * wire.shownHeight * 4;
    case PictureReaderTask::compress:
      return WithinRoom(wire.shownWidth, wire.shownHeight, reader_wire::kCompressedSide,
                        reader_wire::kCompressedSide) &&
             wire.byteCount > 0 && wire.byteCount <= reader_wire::kMostJpegBytes;
    default:
      return false;
  }
}

}  // namespace

bool TakeCheckedAnswer(const WireAnswer& wire, const PictureReaderRequest& request, uint64_t answerFdBytes,
                       PictureReaderAnswer& answer) {
  if (!KnownVerdict(wire.verdict) || !KnownFormat(wire.format)) return false;
  if (wire.byteCount != answerFdBytes) return false;
  // fileBytes is 0 when the request holds the whole file. With only a start of 4096 bytes from a
  // file of 1000000, a dataEnd of 900000 is still accepted.
  const uint64_t file = std::max(request.fileBytes, request.size);
  if (wire.headerBytes > file || wire.dataEnd > file) return false;
  const auto verdict = static_cast<PictureVerdict>(wire.verdict);
  const bool withPicture = verdict == PictureVerdict::draw && request.task != PictureReaderTask::judge;
  // A judgement, or a picture not drawn, must come with no bytes and no shown sides.
  if (withPicture ? !PictureBytesFit(wire, request)
                  : wire.byteCount != 0 || wire.shownWidth != 0 || wire.shownHeight != 0) {
    return false;
  }
  answer.verdict = verdict;
  answer.format = static_cast<PictureFormat>(wire.format);
  answer.width = wire.width;
  answer.height = wire.height;
  answer.headerBytes = wire.headerBytes;
  answer.dataEnd = wire.dataEnd;
  answer.shownWidth = wire.shownWidth;
  answer.shownHeight = wire.shownHeight;
  return true;
}

uint64_t CheckedNeededBytes(const WireAnswer& wire, const PictureReaderRequest& request, uint64_t answerFdBytes) {
  const bool alone = wire.verdict == reader_wire::kNeedsMemoryVerdict && answerFdBytes == 0 && wire.byteCount == 0 &&
                     wire.shownWidth == 0 && wire.shownHeight == 0;
  // A need at or below the ceiling contradicts itself: under 128 MiB, a claim of 100 MiB gives 0.
  const bool sane = wire.neededBytes > request.limits.memoryBytes && wire.neededBytes <= reader_wire::kMostNeededBytes;
  return alone && sane ? wire.neededBytes : 0;
}
