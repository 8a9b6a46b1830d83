#pragma once
// What the service does with a found picture, on the word of a reader process (PictureReader.h):
// the service itself parses none of its bytes. It only answers the reader's reads, within the file
// and up to the task's total, and then sends what the answer says.

#include <cstdint>
#include <optional>
#include <vector>

#include "PictureReader.h"
#include "PictureVerdict.h"

// The judgement of a picture of `size` bytes, read at offsets through `read` (its header where it
// lies), in a reader under the judge task's ceilings.
PictureReaderAnswer JudgeFoundPicture(const PictureByteReader& read, uint64_t size);

// What is sent of a judged picture.
struct PictureToSend {
  enum class Part {
    data,     // drawn: its bytes up to where its data end
    header,   // too large: its header, from which the application's reader says so too
    nothing,  // no picture, or a format no reader draws
  };
  Part part = Part::nothing;
  uint64_t bytes = 0;  // how many from the start, for data and header
};
PictureToSend PartToSend(const PictureReaderAnswer& judged, uint64_t size);

// The first `bytes` bytes through `read`; short when the file ends sooner or a read fails.
std::vector<uint8_t> ReadStart(const PictureByteReader& read, uint64_t bytes);

// The kept thumbnail of a large picture whose bytes the service holds: a JPEG of at most 1024 a
// side for `aimKB`, made in a reader; nullopt when the reader draws none.
std::optional<std::vector<uint8_t>> CompressedThumbnail(const std::vector<uint8_t>& picture, int64_t aimKB);
