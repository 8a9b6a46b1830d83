/*
 * Turns a judgement, a memory shortfall or a drawn picture into the answer for the parent, and
 * picks the task that makes it. JPEG bytes go out through kAnswerFd first, while the answer is
 * returned to main, which sends it on the socket.
 */
#include "TaskAnswers.h"

#include "ReaderTasks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

bool WriteAnswerBytes(const uint8_t* from, size_t count) {
  while (count > 0) {
    const ssize_t written = write(reader_wire::kAnswerFd, from, count);
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 counts as failure, since retrying it could loop forever; a short write goes on
    // with the rest.
    if (written <= 0) return false;
    from += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

reader_wire::WireAnswer Judged(const Judgement& judged) {
  reader_wire::WireAnswer answer;
  // What no reader decodes is no picture (never unjudged).
  const PictureVerdict verdict =
      judged.verdict == PictureVerdict::unjudged ? PictureVerdict::notPicture : judged.verdict;
  answer.verdict = static_cast<uint8_t>(verdict);
  answer.format = static_cast<uint8_t>(judged.header.format);
  answer.width = judged.header.width;
  answer.height = judged.header.height;
  answer.headerBytes = judged.headerBytes;
  answer.dataEnd = judged.dataEnd;
  return answer;
}

reader_wire::WireAnswer NeedsMemory(uint64_t neededBytes, const PictureReaderRequest& request) {
  reader_wire::WireAnswer answer;
  answer.verdict = reader_wire::kNeedsMemoryVerdict;
  const uint64_t ceiling = request.limits.memoryBytes;
  // With a ceiling of 1000, a need of 800 is told as 1001 and 5000 stays 5000, before the cap. A
  // ceiling of UINT64_MAX gets no + 1, which would wrap to 0.
  answer.neededBytes =
      std::min(std::max(neededBytes, ceiling < UINT64_MAX ? ceiling + 1 : ceiling), reader_wire::kMostNeededBytes);
  return answer;
}

reader_wire::WireAnswer WithCompressed(const NSBitmapImage& picture, const PictureReaderRequest& request,
                                       reader_wire::WireAnswer answer) {
  // The quality the kept thumbnail always had: the size aimed at over the file's, at most the best.
  const double factor = std::clamp(
      static_cast<double>(request.aimKB) * 1000.0 / static_cast<double>(std::max<uint64_t>(request.size, 1)), 0.0, 1.0);
  // Rounded to a whole percent: aimKB 50 for a file of 200,000 bytes gives 0.25, so 25.
  const std::optional<std::vector<uint8_t>> jpeg =
      NSImageExpansion::EncodeJpeg(picture, static_cast<int>(factor * 100.0 + 0.5));
  if (!jpeg || jpeg->empty() || jpeg->size() > reader_wire::kMostJpegBytes) {
    answer.verdict = static_cast<uint8_t>(PictureVerdict::notPicture);
    answer.shownWidth = answer.shownHeight = 0;
    return answer;
  }
  // Part of the JPEG may already be out, so the process ends without an answer.
  if (!WriteAnswerBytes(jpeg->data(), jpeg->size())) _exit(1);
  answer.byteCount = jpeg->size();
  return answer;
}

// Any task but fit and compress is judged, a newly added one too until it has a case here.
reader_wire::WireAnswer RunTask(const PictureReaderRequest& request, ParentBytes& bytes) {
  switch (request.task) {
    case PictureReaderTask::fit:
      return FitTask(request, bytes);
    case PictureReaderTask::compress:
      return CompressTask(request, bytes);
    default:
      return JudgeTask(request, bytes);
  }
}
