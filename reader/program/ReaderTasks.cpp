#include "ReaderTasks.h"

#include "DeclaredEnd.h"
#include "FitDecode.h"
#include "Judgement.h"
#include "NSImageExpansion.h"
#include "PictureReaderLimits.h"
#include "TaskAnswers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

using reader_wire::WireAnswer;

static_assert(reader_wire::kMostShownPixels == NSImageExpansion::kMaxPixels);
static_assert(reader_wire::kCompressedSide == NSImageExpansion::kCompressedSide);

// The room a judgement tries Qt's decode of a format only Qt reads at.
constexpr int kTrialSide = 256;

QSize Side(uint32_t width, uint32_t height) {
  return QSize(static_cast<int>(std::min<uint32_t>(width, INT_MAX)),
               static_cast<int>(std::min<uint32_t>(height, INT_MAX)));
}

// The picture judged, and fitted to the room as 8-bit RGBA when it is drawn; the answer says what
// became of it.
QImage JudgedAndFitted(ParentBytes& bytes, const PictureReaderRequest& request, const QSize& room, WireAnswer& answer) {
  // The walk to the data end reads ahead; the decoder's reads are its own blocks.
  ReadAheadSource ahead(bytes);
  BlockSource source(bytes);
  const Judgement judged = JudgePictureBytes(ahead, bytes, request);
  answer = Judged(judged);
  if (judged.verdict != PictureVerdict::draw) return {};
  SourcePrefix data(source, judged.dataEnd);
  FittedPicture fitted = DecodeToFit(data, judged, room);
  // Whatever the decoder made of reads the total refused, the picture needed more than that.
  if (bytes.CutByTotal()) {
    answer.verdict = static_cast<uint8_t>(PictureVerdict::tooLarge);
    return {};
  }
  // A whole read Qt refused for the ceiling: the parent tries a share that holds it.
  if (fitted.neededBytes != 0) {
    answer = NeedsMemory(fitted.neededBytes, request);
    return {};
  }
  if (answer.width == 0 && fitted.size.isValid()) {
    answer.width = static_cast<uint32_t>(fitted.size.width());
    answer.height = static_cast<uint32_t>(fitted.size.height());
  }
  QImage picture = FitPicture(fitted.picture, room).convertToFormat(QImage::Format_RGBA8888);
  if (picture.isNull() || uint64_t(picture.width()) * uint64_t(picture.height()) > reader_wire::kMostShownPixels) {
    answer.verdict = static_cast<uint8_t>(fitted.tooLarge || !picture.isNull() ? PictureVerdict::tooLarge
                                                                               : PictureVerdict::notPicture);
    return {};
  }
  answer.shownWidth = static_cast<uint32_t>(picture.width());
  answer.shownHeight = static_cast<uint32_t>(picture.height());
  return picture;
}

WireAnswer Fit(const PictureReaderRequest& request, ParentBytes& bytes) {
  WireAnswer answer;
  const QImage picture = JudgedAndFitted(bytes, request, Side(request.width, request.height), answer);
  if (picture.isNull()) return answer;
  // Rows of four bytes a pixel need no padding: the picture's bytes are its rows.
  const size_t count = size_t{answer.shownWidth} * answer.shownHeight * 4;
  if (!WriteAnswerBytes(picture.constBits(), count)) _exit(1);
  answer.byteCount = count;
  return answer;
}

WireAnswer Compress(const PictureReaderRequest& request, ParentBytes& bytes) {
  WireAnswer answer;
  const QSize room(reader_wire::kCompressedSide, reader_wire::kCompressedSide);
  const QImage picture = JudgedAndFitted(bytes, request, room, answer);
  if (picture.isNull()) return answer;
  NSBitmapImage image;
  image.width = answer.shownWidth;
  image.height = answer.shownHeight;
  image.rgba.assign(picture.constBits(), picture.constBits() + size_t{image.width} * image.height * 4);
  return WithCompressed(image, request, answer);
}

// A format no header reader here reads is drawn only when Qt's reader draws it, tried at a small
// room: its header alone may claim anything (an icon of a 64 MiB record). Its data end where
// that reader stopped asking for bytes, or where its own directory says, whichever is further
// (an icon's mask the reader skips), never past the file.
void TryQtsDecode(ParentBytes& bytes, const PictureReaderRequest& request, Judgement& judged) {
  BlockSource blocks(bytes);
  // Within what a judgement reads of a header: what it claims past that is the worst.
  AllowedBytes allowed(blocks, picture_reader_limits::kJudgedHeaderBytes);
  // Only the picture's own bytes where its judgement found where they end.
  SourcePrefix source(allowed, judged.dataEnd);
  const FittedPicture fitted = DecodeToFit(source, judged, QSize(kTrialSide, kTrialSide));
  if (fitted.picture.isNull()) {
    // A decode refused for its size, or starved by the total, is not one of a damaged picture.
    judged.verdict =
        fitted.tooLarge || bytes.CutByTotal() || allowed.Cut() ? PictureVerdict::tooLarge : PictureVerdict::notPicture;
    return;
  }
  judged.dataEnd = std::min(std::max(fitted.furthest, DeclaredDataEnd(source, judged.qtFormat, fitted.furthest)),
                            std::max(request.size, request.fileBytes));
  if (judged.header.width == 0 && fitted.size.isValid() && !fitted.size.isEmpty()) {
    judged.header.width = static_cast<uint32_t>(fitted.size.width());
    judged.header.height = static_cast<uint32_t>(fitted.size.height());
  }
}

WireAnswer Judge(const PictureReaderRequest& request, ParentBytes& bytes) {
  ReadAheadSource source(bytes);
  Judgement judged = JudgePictureBytes(source, bytes, request);
  if (judged.verdict == PictureVerdict::draw && !judged.pdf && !judged.qtFormat.empty()) {
    TryQtsDecode(bytes, request, judged);
  }
  // Reads the total cut leave a picture that needed more than a judgement may read.
  if (bytes.CutByTotal() && judged.verdict != PictureVerdict::notPicture) judged.verdict = PictureVerdict::tooLarge;
  return Judged(judged);
}

}  // namespace

WireAnswer JudgeTask(const PictureReaderRequest& request, ParentBytes& bytes) { return Judge(request, bytes); }
WireAnswer FitTask(const PictureReaderRequest& request, ParentBytes& bytes) { return Fit(request, bytes); }
WireAnswer CompressTask(const PictureReaderRequest& request, ParentBytes& bytes) { return Compress(request, bytes); }
