#pragma once
// What the reader makes of a picture before it decodes anything: a PDF is drawn; a format one of
// our header readers reads is judged from its header, read wherever it lies within the reach;
// any other goes to Qt's readers, which tell from the content whether one of them reads it.

#include "ParentBytes.h"
#include "PictureHeader.h"
#include "ReaderWire.h"

#include <QByteArray>

struct Judgement {
  PictureVerdict verdict = PictureVerdict::notPicture;
  PictureHeader header;
  bool pdf = false;
  // Qt's name for the format of a picture none of our header readers reads.
  QByteArray qtFormat;
  uint64_t headerBytes = 0;
  // Where the data end: what is sent of the picture drawn.
  uint64_t dataEnd = 0;
};

// `source` reads the picture through `bytes` (exactly, for a judgement alone; in blocks, before a
// decode). A judgement whose reads the reader's total cut is too large.
Judgement JudgePictureBytes(PictureSource& source, const ParentBytes& bytes, const PictureReaderRequest& request);
