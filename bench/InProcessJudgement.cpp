// The baseline service of bench_thumbnail_grid: the service judging a found picture as it did
// before it had readers, its header read in this process by our header readers, a picture of a
// format they do not read drawn whole, and the data ending at the file's end; and making the kept
// thumbnail of a large picture here, by the image helper. Put in place of the readers' as it
// starts; it starts no reader. Never the product.
#include "FoundPictureJudge.h"
#include "NSImageExpansion.h"
#include "PictureHeader.h"
#include "ServeConnections.h"

namespace {

PictureReaderAnswer InProcessJudgement(const PictureByteReader& read, uint64_t size, uint64_t) {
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

}  // namespace

int main() {
  ServiceFoundPictureJudge() = InProcessJudgement;
  ServiceKeptThumbnailMaker() = [](const std::vector<uint8_t>& picture, int64_t aimKB) {
    return NSImageExpansion::CompressImgData(picture, aimKB);
  };
  return ServeConnections(false);
}
