#include "Judgement.h"

#include "BmpPixels.h"
#include "PictureDataEnd.h"
#include "PictureReaderLimits.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr char kPdfMagic[] = "%PDF-";
constexpr size_t kPdfMagicSize = sizeof kPdfMagic - 1;

// Where a picture judged drawn ends, as its own bytes say; when they say nothing, `file` or the
// most a valid picture of its sides spans, and no end at all for a run-length BMP whose runs end
// early. `walkAll`: walks that read every byte of the picture (a JPEG's scans) are made; a decode
// reads them anyway and stops at its own end.
std::optional<uint64_t> DataEndOf(PictureSource& source, const PictureHeader& header, uint64_t file, bool part,
                                  bool walkAll) {
  if (header.format == PictureFormat::bmp) {
    BmpHead bmp;
    const BmpHeadRead head = ReadBmpHead(source, bmp);
    if (head == BmpHeadRead::runLength) {
      // Runs that stop short would be drawn with their missing pixels made up.
      const std::optional<uint64_t> end = BmpRunsEnd(source);
      if (!end) return part ? std::optional<uint64_t>(file) : std::nullopt;
      return std::min(*end, file);
    }
    const std::optional<uint64_t> end = head == BmpHeadRead::inRows ? BmpClaimedDataEnd(source, bmp) : std::nullopt;
    // Pixels that end past the whole file are a picture cut short: drawn, its missing rows would
    // be made up.
    if (end && !part && *end > source.Size()) return std::nullopt;
    return end ? std::min(*end, file) : file;
  }
  if (header.format == PictureFormat::webp) {
    // A WebP is one RIFF chunk: its data end where the chunk says, not where a record was carved.
    uint8_t riff[8];
    if (!source.ReadAll(0, riff, sizeof riff)) return file;
    const uint64_t chunk =
        uint64_t{riff[4]} | uint64_t{riff[5]} << 8 | uint64_t{riff[6]} << 16 | uint64_t{riff[7]} << 24;
    return std::min(8 + chunk + (chunk & 1), file);
  }
  if (!walkAll && DataEndReadsEveryByte(header.format)) return file;
  // The walk looks only as far as a valid picture of its sides reaches past its header's share,
  // and one whose end it does not find there (a JPEG cut short, at the start of a carved record)
  // is sent only that far: its decode draws it as far as it goes, and can use no more.
  const uint64_t most =
      std::min(file, picture_reader_limits::Plus(picture_reader_limits::kJudgedHeaderBytes, MostPictureBytes(header)));
  SourcePrefix within(source, most);
  return std::min(PictureDataEnd(within, header).value_or(most), file);
}

}  // namespace

size_t AllowedBytes::ReadAt(uint64_t at, uint8_t* out, size_t count) {
  if (count > left_) {
    cut_ = true;
    count = static_cast<size_t>(left_);
  }
  const size_t got = count == 0 ? 0 : source_.ReadAt(at, out, count);
  left_ -= got;
  return got;
}

Judgement JudgePictureBytes(PictureSource& source, const ParentBytes& bytes, const PictureReaderRequest& request) {
  Judgement judged;
  const uint64_t file = std::max(request.size, request.fileBytes);
  judged.dataEnd = file;
  // The header is read wherever it lies (a TIFF's directory after all its pixels), within what a
  // judgement may read of it, in the service and in every fit alike.
  AllowedBytes allowed(source, picture_reader_limits::kJudgedHeaderBytes);
  uint8_t start[kPdfMagicSize];
  if (allowed.ReadAll(0, start, sizeof start) && std::memcmp(start, kPdfMagic, kPdfMagicSize) == 0) {
    judged.pdf = true;
    judged.verdict = PictureVerdict::draw;
    judged.headerBytes = kPdfMagicSize;
    return judged;
  }
  const PictureByteReader read = [&allowed](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    return allowed.ReadAt(offset, into, static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX)));
  };
  judged.header = ReadPictureHeader(read, request.size, request.size);
  // What is sent of a picture not drawn stays within what a judgement reads.
  judged.headerBytes = std::min(judged.header.headerBytes, picture_reader_limits::kJudgedHeaderBytes);
  // A header whose reads the total cut may lie further (a GIF's frame after a long comment), or
  // be one that makes its reader read far more than it says (a TIFF's tags).
  if (bytes.CutByTotal() || allowed.Cut()) {
    judged.verdict = PictureVerdict::tooLarge;
    return judged;
  }
  const bool part = request.fileBytes > request.size;
  judged.verdict = JudgePicture(judged.header, part);
  if (judged.verdict == PictureVerdict::draw) {
    const std::optional<uint64_t> end =
        DataEndOf(source, judged.header, file, part, request.task == PictureReaderTask::judge);
    if (!end) judged.verdict = PictureVerdict::notPicture;
    judged.dataEnd = end.value_or(0);
    // A walk the total cut found no end: the picture needed more than the reader may read.
    if (bytes.CutByTotal()) judged.verdict = PictureVerdict::tooLarge;
  }
  if (judged.verdict != PictureVerdict::unjudged) return judged;
  JudgeByOtherReaders(source, judged);
  return judged;
}
