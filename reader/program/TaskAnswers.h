#pragma once
// What both reader programs' tasks share: the exact source a judgement reads, the answer of a
// judgement, the bytes written to fd 4 and the kept thumbnail's quality.

#include "Judgement.h"
#include "NSImageExpansion.h"
#include "ParentBytes.h"
#include "PictureSource.h"
#include "ReaderWire.h"

#include <cstddef>
#include <cstdint>

// The picture's bytes exactly as they are asked for: a judgement reads only its header.
class ExactSource final : public PictureSource {
 public:
  explicit ExactSource(ParentBytes& bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.Size(); }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override {
    return static_cast<size_t>(bytes_.Read(at, out, count));
  }

 private:
  ParentBytes& bytes_;
};

// All `count` bytes to fd 4; false when they could not be written.
bool WriteAnswerBytes(const uint8_t* from, size_t count);

// The answer's fields of a judgement; unjudged becomes no picture.
reader_wire::WireAnswer Judged(const Judgement& judged);

// The answer of a picture drawn for the kept thumbnail: `picture` encoded as its JPEG and written
// to fd 4; no picture when it does not encode.
reader_wire::WireAnswer WithCompressed(const NSBitmapImage& picture, const PictureReaderRequest& request,
                                       reader_wire::WireAnswer answer);
