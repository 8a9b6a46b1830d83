#include "PreviewPicture.h"

#include "PictureReaderLimits.h"
#include "PictureReaderRun.h"
#include "QtReaderPictureStart.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// A room not laid out yet (a window before its first show) gets a picture of this side at most.
constexpr int kUnlaidSide = 1600;

// How long a decode tried again waits for the large share: others' large decodes before it, one
// at a time, each within a reader's time.
constexpr std::chrono::milliseconds kLargeShareWait{40000};

// The reader's answer of RGBA rows becomes the picture without a copy: the picture owns them.
QImage PictureOf(PictureReaderAnswer& answer) {
  const uint32_t width = answer.shownWidth, height = answer.shownHeight;
  if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) return {};
  const uint64_t rowBytes = uint64_t{width} * 4;
  if (answer.bytes.size() != rowBytes * height) return {};
  auto* rows = new std::vector<uint8_t>(std::move(answer.bytes));
  return QImage(
      rows->data(), static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(rowBytes),
      QImage::Format_RGBA8888, [](void* held) { delete static_cast<std::vector<uint8_t>*>(held); }, rows);
}

// One reader's fit under `limits`, its ceiling held in the budget meanwhile: a fixed share, so what
// a file says never decides what it may take.
PictureReaderAnswer FitUnder(const PictureReaderLimits& limits, const PictureByteReader& read, uint64_t size,
                             uint64_t fileBytes, QSize room, std::chrono::milliseconds wait, int cancelFd,
                             bool& reserved) {
  const PictureDecodeReservation reservation = PictureDecodeReservation::Reserve(limits.memoryBytes, wait);
  reserved = static_cast<bool>(reservation);
  if (!reserved) return {};
  if (room.width() <= 0 || room.height() <= 0) room = QSize(kUnlaidSide, kUnlaidSide);
  PictureReaderRequest request;
  request.task = PictureReaderTask::fit;
  request.size = size;
  request.fileBytes = fileBytes > size ? fileBytes : 0;
  request.width = static_cast<uint32_t>(room.width());
  request.height = static_cast<uint32_t>(room.height());
  request.limits = limits;
  request.cancelFd = cancelFd;
  return CurrentPictureReaderRun()(request, read);
}

// Whether a retry in `share` may draw what ran out of memory: a reader that said, before it
// decoded, what its decode needs is tried only in a share that holds it.
bool Holds(const PictureReaderLimits& share, const PictureReaderAnswer& answer) {
  return answer.neededBytes <= share.memoryBytes;
}

// The fit in a reader of the share `shownIn` gives it. A reader that runs out of memory is tried
// again with a larger share, each for a reader's whole time: a tile's with a window's, then either
// with the large share, waiting its turn for it. A share less than what the reader said its decode
// needs is passed by, and a picture that needs more than the large share is too large at once. A
// picture whose decode needs more (a large progressive JPEG's coefficients) is drawn in its tile
// and its window alike, the largest one at a time.
FittedPicture FitInReader(const PictureByteReader& read, uint64_t size, uint64_t fileBytes, QSize room,
                          std::chrono::milliseconds wait, PictureShownIn shownIn, int cancelFd) {
  FittedPicture fitted;
  if (size == 0) return fitted;
  const auto start = std::chrono::steady_clock::now();
  PictureReaderLimits limits =
      shownIn == PictureShownIn::tile ? picture_reader_limits::TileFit(size) : picture_reader_limits::PreviewFit(size);
  bool reserved = false;
  PictureReaderAnswer answer = FitUnder(limits, read, size, fileBytes, room, wait, cancelFd, reserved);
  if (reserved && answer.end == PictureReaderEnd::outOfMemory && shownIn == PictureShownIn::tile) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const PictureReaderLimits larger = picture_reader_limits::PreviewFit(size);
    if (spent < limits.time && larger.memoryBytes > limits.memoryBytes && Holds(larger, answer)) {
      limits = larger;
      limits.time = picture_reader_limits::TileFit(size).time - spent;
      // No room for the larger share within the time left: asked for again when shown again.
      answer = FitUnder(limits, read, size, fileBytes, room, std::min(wait, limits.time), cancelFd, reserved);
    }
  }
  const PictureReaderLimits large = picture_reader_limits::LargeFit(size);
  if (reserved && answer.end == PictureReaderEnd::outOfMemory && Holds(large, answer)) {
    // No room for the large share within the wait: asked for again when shown again.
    answer = FitUnder(large, read, size, fileBytes, room, std::max(wait, kLargeShareWait), cancelFd, reserved);
  }
  if (!reserved) {
    fitted.busy = fitted.noRoom = true;
    return fitted;
  }
  switch (answer.end) {
    case PictureReaderEnd::answered:
      if (answer.verdict == PictureVerdict::tooLarge)
        fitted.tooLarge = true;
      else if (answer.verdict == PictureVerdict::draw)
        fitted.picture = PictureOf(answer);
      break;
    case PictureReaderEnd::outOfMemory:
    case PictureReaderEnd::outOfTime:
    case PictureReaderEnd::tooManyReads:
      fitted.tooLarge = true;
      break;
    case PictureReaderEnd::died:
      break;
    case PictureReaderEnd::cancelled:
      // No longer wanted: nothing is said of the picture.
      fitted.busy = true;
      break;
    case PictureReaderEnd::notStarted:
      // Says nothing of the picture (no process to spare now, no reader program, or one that would
      // not run unconfined, which is told once as its program's fault): the file is not marked,
      // and is asked for again when it is shown again.
      fitted.busy = true;
      break;
    case PictureReaderEnd::busy:
      // Its time went to reading the bytes it asked for: nor does that say anything of the picture.
      fitted.busy = true;
      break;
  }
  return fitted;
}

}  // namespace

FittedPicture DecodePictureToFit(const PreviewBytes& bytes, const QSize& room, std::chrono::milliseconds wait,
                                 uint64_t fileBytes, PictureShownIn shownIn, int cancelFd) {
  const PictureByteReader read = [&bytes](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset >= bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(length, bytes.size() - offset);
    std::memcpy(into, bytes.data() + offset, static_cast<size_t>(count));
    return count;
  };
  return FitInReader(read, bytes.size(), fileBytes, room, wait, shownIn, cancelFd);
}

FittedPicture DecodeDeviceToFit(QIODevice& device, const QSize& room, std::chrono::milliseconds wait,
                                uint64_t fileBytes, PictureShownIn shownIn, int cancelFd) {
  if (device.isSequential() || !device.isReadable() || device.size() <= 0) return {};
  const auto size = static_cast<uint64_t>(device.size());
  const PictureByteReader read = [&device, size](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset >= size || !device.seek(static_cast<qint64>(offset))) return 0;
    uint64_t got = 0;
    const uint64_t wanted = std::min(length, size - offset);
    while (got < wanted) {
      const qint64 step = device.read(reinterpret_cast<char*>(into + got),
                                      static_cast<qint64>(std::min<uint64_t>(wanted - got, INT32_MAX)));
      if (step <= 0) break;
      got += static_cast<uint64_t>(step);
    }
    return got;
  };
  const FittedPicture fitted = FitInReader(read, size, fileBytes, room, wait, shownIn, cancelFd);
  device.seek(0);
  return fitted;
}

bool LooksLikePicture(const PreviewBytes& bytes) {
  const auto starts = [&bytes](std::initializer_list<uint8_t> magic, size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin() + at);
  };
  // PNM: P1 to P6 and a blank.
  const bool pnm = bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' &&
                   (bytes[2] == ' ' || bytes[2] == '\t' || bytes[2] == '\n' || bytes[2] == '\r');
  return StartsAsQtReaderPicture(bytes.data(), bytes.size()) ||                // PDF, icons, TGA
         starts({0xFF, 0xD8, 0xFF}) ||                                         // JPEG
         starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) ||              // PNG
         starts({'G', 'I', 'F', '8'}) ||                                       // GIF
         starts({'B', 'M'}) ||                                                 // BMP
         starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) ||             // TIFF
         starts({'I', 'I', 43, 0}) || starts({'M', 'M', 0, 43}) ||             // BigTIFF
         (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) ||  // WebP
         pnm;
}
