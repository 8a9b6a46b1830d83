// The lean reader's tasks: the formats our own decoders read, without Qt. A PDF, a format only
// Qt's readers read, and a picture the lean decoders leave are answered "for the Qt reader", and
// the parent asks that one.

#include "Judgement.h"
#include "LeanDecode.h"
#include "NSImageExpansion.h"
#include "QtReaderPictureStart.h"
#include "ReaderTasks.h"
#include "TaskAnswers.h"

#include <unistd.h>

namespace {

using reader_wire::WireAnswer;

static_assert(reader_wire::kMostShownPixels == NSImageExpansion::kMaxPixels);
static_assert(reader_wire::kCompressedSide == NSImageExpansion::kCompressedSide);

WireAnswer ForQtReader() {
  WireAnswer answer;
  answer.verdict = reader_wire::kForQtReaderVerdict;
  return answer;
}

// The picture judged and, when drawn, fitted to the room; `picture` is filled only for a drawn
// answer.
WireAnswer JudgedAndFitted(ParentBytes& bytes, const PictureReaderRequest& request, uint32_t width, uint32_t height,
                           NSBitmapImage& picture) {
  // The walk to the data end reads ahead for its looks. The decoders read their rows in order (a
  // BMP's maybe from the last back), in runs each asked for while the one before is decoded; but
  // a TIFF's strips and tiles lie wherever its directory puts them, read in blocks.
  ReadAheadSource ahead(bytes);
  ReadAheadSource runs(bytes, ReadAheadSource::Reading::decode);
  BlockSource blocks(bytes);
  const Judgement judged = JudgePictureBytes(ahead, bytes, request);
  if (judged.pdf || judged.forQtReader) return ForQtReader();
  WireAnswer answer = Judged(judged);
  if (judged.verdict != PictureVerdict::draw) return answer;
  PictureSource& source = judged.header.format == PictureFormat::tiff ? static_cast<PictureSource&>(blocks) : runs;
  SourcePrefix data(source, judged.dataEnd);
  // A decode that surely needs more than the ceiling is not begun: the parent tries a larger share.
  const uint64_t least = LeastOwnDecodeBytes(data, judged, width, height);
  if (least > request.limits.memoryBytes) return NeedsMemory(least, request);
  LeanFitted fitted = DecodeOursToFit(data, judged, width, height);
  // Whatever the decoder made of reads the total refused, the picture needed more than that.
  if (bytes.CutByTotal()) {
    answer.verdict = static_cast<uint8_t>(PictureVerdict::tooLarge);
    return answer;
  }
  if (fitted.outcome == LeanFitted::Outcome::forQtReader) return ForQtReader();
  const NSBitmapImage& shown = fitted.picture;
  if (fitted.outcome != LeanFitted::Outcome::drawn || shown.width == 0 || shown.height == 0 ||
      shown.rgba.size() != size_t{shown.width} * shown.height * 4) {
    answer.verdict = static_cast<uint8_t>(PictureVerdict::notPicture);
    return answer;
  }
  if (uint64_t{shown.width} * shown.height > reader_wire::kMostShownPixels) {
    answer.verdict = static_cast<uint8_t>(PictureVerdict::tooLarge);
    return answer;
  }
  answer.shownWidth = shown.width;
  answer.shownHeight = shown.height;
  picture = std::move(fitted.picture);
  return answer;
}

bool Drawn(const WireAnswer& answer) { return answer.shownWidth != 0; }

WireAnswer Fit(const PictureReaderRequest& request, ParentBytes& bytes) {
  NSBitmapImage picture;
  WireAnswer answer = JudgedAndFitted(bytes, request, request.width, request.height, picture);
  if (!Drawn(answer)) return answer;
  if (!WriteAnswerBytes(picture.rgba.data(), picture.rgba.size())) _exit(1);
  answer.byteCount = picture.rgba.size();
  return answer;
}

WireAnswer Compress(const PictureReaderRequest& request, ParentBytes& bytes) {
  NSBitmapImage picture;
  WireAnswer answer =
      JudgedAndFitted(bytes, request, reader_wire::kCompressedSide, reader_wire::kCompressedSide, picture);
  return Drawn(answer) ? WithCompressed(picture, request, answer) : answer;
}

// A PDF is judged by its magic here too; a format only Qt reads needs its trial decode there.
WireAnswer Judge(const PictureReaderRequest& request, ParentBytes& bytes) {
  ReadAheadSource source(bytes);
  Judgement judged = JudgePictureBytes(source, bytes, request);
  if (judged.forQtReader) return ForQtReader();
  // Reads the total cut leave a picture that needed more than a judgement may read.
  if (bytes.CutByTotal() && judged.verdict != PictureVerdict::notPicture) judged.verdict = PictureVerdict::tooLarge;
  return Judged(judged);
}

}  // namespace

void JudgeByOtherReaders(PictureSource& source, Judgement& judged) {
  uint8_t start[kQtReaderPictureStartBytes];
  const size_t got = source.ReadAt(0, start, sizeof start);
  judged.forQtReader = StartsAsQtReaderPicture(start, got);
  judged.verdict = PictureVerdict::notPicture;
}

// Nothing to load: the picture libraries were loaded with the program.
void PrepareDecoders(const PictureReaderRequest&) {}

WireAnswer JudgeTask(const PictureReaderRequest& request, ParentBytes& bytes) { return Judge(request, bytes); }
WireAnswer FitTask(const PictureReaderRequest& request, ParentBytes& bytes) { return Fit(request, bytes); }
WireAnswer CompressTask(const PictureReaderRequest& request, ParentBytes& bytes) { return Compress(request, bytes); }
