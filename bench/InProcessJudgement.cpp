// The baseline service of bench_thumbnail_grid judges a found picture as the service did before it
// had readers: its header read in this process by our header readers, a picture of a format they
// do not read drawn whole, and the data ending at the file's end. Linked in place of the reader's
// judgement by the linker's --wrap of JudgeFoundPicture (thumbnail_grid.cmake); never in the
// product.
#include "FoundPicture.h"
#include "PictureHeader.h"

PictureReaderAnswer InProcessJudgement(const PictureByteReader& read,
                                       uint64_t size) asm("__wrap__Z17JudgeFoundPictureRKSt8functionIFmmPhmEEm");

PictureReaderAnswer InProcessJudgement(const PictureByteReader& read, uint64_t size) {
  const PictureHeader header = ReadPictureHeader(read, size);
  PictureReaderAnswer answer;
  answer.end = PictureReaderEnd::answered;
  answer.verdict = JudgePicture(header, false);
  if (answer.verdict == PictureVerdict::unjudged) answer.verdict = PictureVerdict::draw;
  answer.format = header.format;
  answer.width = header.width;
  answer.height = header.height;
  answer.headerBytes = header.headerBytes;
  answer.dataEnd = size;
  return answer;
}
