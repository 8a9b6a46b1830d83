#pragma once
// What the reader makes of a picture before it decodes anything: a PDF is drawn; a format one of
// our header readers reads is judged from its header, read wherever it lies within the reach;
// any other goes, in the Qt reader, to Qt's readers, which tell from the content whether one of
// them reads it, and in the lean reader is handed to the Qt reader when it starts as one of theirs.

#include "ParentBytes.h"
#include "PictureHeader.h"
#include "ReaderWire.h"

#include <string>

struct Judgement {
  PictureVerdict verdict = PictureVerdict::notPicture;
  PictureHeader header;
  bool pdf = false;
  // Qt's name for the format of a picture none of our header readers reads.
  std::string qtFormat;
  // The picture is for the Qt reader (a PDF, an icon, a TGA): the lean reader hands it over.
  bool forQtReader = false;
  uint64_t headerBytes = 0;
  // Where the data end: what is sent of the picture drawn.
  uint64_t dataEnd = 0;
};

// A source read within a total: a read past it is cut there, and noted.
class AllowedBytes final : public PictureSource {
 public:
  AllowedBytes(PictureSource& source, uint64_t most) : source_(source), left_(most) {}
  uint64_t Size() const override { return source_.Size(); }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override;
  // A read was cut for the total.
  bool Cut() const { return cut_; }

 private:
  PictureSource& source_;
  uint64_t left_;
  bool cut_ = false;
};

// `source` reads the picture through `bytes` (read ahead in runs of blocks: a walk's looks cost
// no round trip each). A judgement whose header reads passed a judgement's share (kJudgedHeaderBytes), or
// whose reads the reader's total cut, is too large. A picture drawn is given its data end (its
// own walk's in a judge task, the cheap walks' in a fit); one whose data cannot end (a run-length
// BMP whose runs stop short) is no picture.
Judgement JudgePictureBytes(PictureSource& source, const ParentBytes& bytes, const PictureReaderRequest& request);

// A picture none of our header readers reads: in the Qt reader, a picture when one of Qt's readers
// takes it; in the lean reader, one for the Qt reader when it starts as a format only Qt reads.
void JudgeByOtherReaders(PictureSource& source, Judgement& judged);
