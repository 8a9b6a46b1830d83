#include "InProcessDecode.h"

#include "PictureHeader.h"
#include "ReaderBudget.h"
#include "RowsPicture.h"
#include "SourceDevice.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace {

// The application's decode budget then, and how long a tile waited for room in it.
constexpr uint64_t kBudgetBytes = uint64_t{512} << 20;
constexpr std::chrono::milliseconds kTileWait{20000};

ReaderBudget& Budget() {
  // Never destroyed: a tile's decode may end as the process exits.
  static ReaderBudget* budget = new ReaderBudget(kBudgetBytes);
  return *budget;
}

// The bytes read where they lie through the caller's reads, as the application's buffer over the
// reply's bytes was read in place: by the row decoders, and by Qt's image readers as a device.
class ReadSource final : public PictureSource {
 public:
  ReadSource(const PictureByteReader& read, uint64_t size) : read_(read), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) override {
    return at >= size_ ? 0 : static_cast<size_t>(read_(at, out, std::min<uint64_t>(count, size_ - at)));
  }

 private:
  const PictureByteReader& read_;
  const uint64_t size_;
};

qint64 WholeDecodeBytes(const QSize& size) { return qint64{size.width()} * size.height() * 4; }

PictureReaderAnswer Drawn(const QImage& decoded) {
  PictureReaderAnswer answer;
  answer.end = PictureReaderEnd::answered;
  const QImage picture = decoded.convertToFormat(QImage::Format_RGBA8888);
  answer.verdict = PictureVerdict::draw;
  answer.shownWidth = static_cast<uint32_t>(picture.width());
  answer.shownHeight = static_cast<uint32_t>(picture.height());
  answer.bytes.resize(size_t{answer.shownWidth} * answer.shownHeight * 4);
  for (int y = 0; y < picture.height(); ++y)
    std::copy_n(picture.constScanLine(y), size_t{answer.shownWidth} * 4,
                &answer.bytes[size_t(y) * answer.shownWidth * 4]);
  return answer;
}

}  // namespace

void InstallInProcessDecodeLimit() { QImageReader::setAllocationLimit(static_cast<int>(kPictureDecodeMiB)); }

PictureReaderAnswer DecodedInProcess(const PictureReaderRequest& request, const PictureByteReader& read) {
  PictureReaderAnswer answer;
  answer.end = PictureReaderEnd::answered;
  answer.verdict = PictureVerdict::notPicture;
  // Judged from the header, wherever it lies, before anything is decoded.
  const PictureHeader header = ReadPictureHeader(read, request.size);
  const PictureVerdict verdict = JudgePicture(header, request.fileBytes > request.size);
  if (verdict == PictureVerdict::notPicture) return answer;
  if (verdict == PictureVerdict::tooLarge) {
    answer.verdict = PictureVerdict::tooLarge;
    return answer;
  }
  ReadSource source(read, request.size);
  SourceDevice device(source);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  if (reader.format().isEmpty()) return answer;
  reader.setAutoTransform(true);
  QSize size = reader.size();
  // Qt's BMP reader tells a picture stored top row first by a negative height.
  if (size.height() < 0 && size.height() != std::numeric_limits<int>::min()) size.setHeight(-size.height());
  const qint64 bound = qint64{kPictureDecodeMiB} * 1024 * 1024;
  const QSize room(static_cast<int>(request.width), static_cast<int>(request.height));
  QSize target;
  if (size.isValid() && !size.isEmpty()) {
    // The reader scales before it turns the picture upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? room.transposed() : room;
    if (shown.isValid() && !shown.isEmpty() && (size.width() > shown.width() || size.height() > shown.height())) {
      target = size.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
      reader.setScaledSize(target);
    }
    // A format read here without its header is decoded whole.
    if (verdict == PictureVerdict::unjudged && WholeDecodeBytes(size) > bound) {
      answer.verdict = PictureVerdict::tooLarge;
      return answer;
    }
  }
  // What this decode may take at its largest, held in the budget while it runs.
  const uint64_t cost = verdict == PictureVerdict::draw
                            ? PictureDecodeBytes(header, static_cast<uint32_t>(std::max(target.width(), 0)),
                                                 static_cast<uint32_t>(std::max(target.height(), 0)))
                        : size.isValid() ? static_cast<uint64_t>(WholeDecodeBytes(size) + WholeDecodeBytes(target))
                                         : static_cast<uint64_t>(bound);
  const ReaderBudget::Reservation reservation = Budget().Reserve(cost, kTileWait);
  if (!reservation) {
    answer.end = PictureReaderEnd::busy;
    answer.verdict = PictureVerdict::unjudged;
    return answer;
  }
  const std::optional<QImage> rows = DecodeInRows(source, target.isValid() ? target : size, header);
  const QImage picture = rows ? *rows : reader.read();
  if (!picture.isNull()) return Drawn(picture);
  // A picture the reader refused for its allocation limit is no damaged one.
  if (size.isValid() && WholeDecodeBytes(size) > bound) answer.verdict = PictureVerdict::tooLarge;
  return answer;
}
