#include "Judgement.h"

#include "BmpPixels.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr char kPdfMagic[] = "%PDF-";
constexpr size_t kPdfMagicSize = sizeof kPdfMagic - 1;

}  // namespace

Judgement JudgePictureBytes(PictureSource& source, const ParentBytes& bytes, const PictureReaderRequest& request) {
  Judgement judged;
  const uint64_t file = std::max(request.size, request.fileBytes);
  judged.dataEnd = file;
  uint8_t start[kPdfMagicSize];
  if (source.ReadAll(0, start, sizeof start) && std::memcmp(start, kPdfMagic, kPdfMagicSize) == 0) {
    judged.pdf = true;
    judged.verdict = PictureVerdict::draw;
    judged.headerBytes = kPdfMagicSize;
    return judged;
  }
  const PictureByteReader read = [&source](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    return source.ReadAt(offset, into, static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX)));
  };
  // The header is read wherever it lies (a TIFF's directory after all its pixels): what bounds the
  // judgement is the total it reads, which the parent keeps.
  judged.header = ReadPictureHeader(read, request.size, request.size);
  // What is sent of a picture not drawn stays within what a judgement reads.
  judged.headerBytes = std::min(judged.header.headerBytes, request.limits.mostReadBytes);
  // A header whose reads the total cut may lie further (a GIF's frame after a long comment), or
  // be one that makes its reader read far more than it says (a TIFF's tags).
  if (bytes.CutByTotal()) {
    judged.verdict = PictureVerdict::tooLarge;
    return judged;
  }
  const bool part = request.fileBytes > request.size;
  judged.verdict = JudgePicture(judged.header, part);
  if (judged.verdict == PictureVerdict::draw && judged.header.format == PictureFormat::bmp) {
    BmpHead bmp;
    const BmpHeadRead head = ReadBmpHead(source, bmp);
    const std::optional<uint64_t> end =
        head == BmpHeadRead::inRows || head == BmpHeadRead::runLength ? BmpClaimedDataEnd(source, bmp) : std::nullopt;
    // Pixels that end past the whole file are a picture cut short: drawn, its missing rows would
    // be made up.
    if (end && !part && *end > request.size) {
      judged.verdict = PictureVerdict::notPicture;
      return judged;
    }
    if (end) judged.dataEnd = std::min(*end, file);
  }
  if (judged.verdict == PictureVerdict::draw && judged.header.format == PictureFormat::webp) {
    // A WebP is one RIFF chunk: its data end where the chunk says, not where a record was carved.
    uint8_t riff[8];
    if (source.ReadAll(0, riff, sizeof riff)) {
      const uint64_t chunk =
          uint64_t{riff[4]} | uint64_t{riff[5]} << 8 | uint64_t{riff[6]} << 16 | uint64_t{riff[7]} << 24;
      judged.dataEnd = std::min(8 + chunk + (chunk & 1), file);
    }
  }
  if (judged.verdict != PictureVerdict::unjudged) return judged;
  JudgeByOtherReaders(source, judged);
  return judged;
}
