#include "FoundPicture.h"

#include <algorithm>
#include <chrono>

#include "PictureReaderLimits.h"

namespace {

// What is sent of a picture not drawn: its header, or this much of it; whatever it says past
// there is judged at its worst by the application's reader too.
constexpr uint64_t kMostHeaderReplyBytes = 1024 * 1024;

// The readers run with their place and ceiling held in the service's budget meanwhile: the Qt
// reader a picture is handed over to runs in the lean one's place, one after the other.
PictureReaderAnswer ReadWithinBudget(const PictureReaderRequest& request, const PictureByteReader& read) {
  const ReaderBudget::Reservation place = ServiceReaderBudget().Reserve(request.limits.memoryBytes, kServiceReaderWait);
  if (!place) {
    PictureReaderAnswer refused;
    refused.end = PictureReaderEnd::notStarted;
    refused.verdict = PictureVerdict::unjudged;
    return refused;
  }
  return ReadInPictureReader(request, read, ServicePictureReaderPrograms());
}

}  // namespace

PictureReaderPrograms& ServicePictureReaderPrograms() {
  static PictureReaderPrograms* programs =
      new PictureReaderPrograms{PictureReaderProgram(), PictureReaderQtProgram()};
  return *programs;
}

ReaderBudget& ServiceReaderBudget() {
  // Never destroyed: a connection's queue may still run a reader as the process exits.
  static ReaderBudget* budget = new ReaderBudget(kServiceReaderBudgetMiB * 1024 * 1024, kServiceReaders);
  return *budget;
}

PictureReaderAnswer JudgeFoundPicture(const PictureByteReader& read, uint64_t size, uint64_t readBlockBytes) {
  // The header is read wherever it lies; the reader's total bounds what the judgement costs, and a
  // header past it is too large.
  PictureReaderRequest request;
  request.task = PictureReaderTask::judge;
  request.size = size;
  request.limits = picture_reader_limits::Judge(size);
  request.readBlockBytes = readBlockBytes;
  return ReadWithinBudget(request, read);
}

PictureToSend PartToSend(const PictureReaderAnswer& judged, uint64_t size) {
  if (ReaderCouldNotRun(judged.end)) return {PictureToSend::Part::busy, 0};
  switch (judged.verdict) {
    case PictureVerdict::draw:
      // A reader names where the data end, at most what its decode can use: one that names no
      // end is sent what one too large is, never the whole record.
      if (judged.dataEnd != 0) return {PictureToSend::Part::data, std::min(judged.dataEnd, size)};
      [[fallthrough]];
    case PictureVerdict::tooLarge: {
      // Out of memory or time the reader tells no header: the start stands for it.
      const uint64_t header = judged.headerBytes == 0 ? kMostHeaderReplyBytes : judged.headerBytes;
      return {PictureToSend::Part::header, std::min({header, size, kMostHeaderReplyBytes})};
    }
    case PictureVerdict::notPicture:
    case PictureVerdict::unjudged:
      break;
  }
  return {};
}

std::optional<std::vector<uint8_t>> CompressedThumbnail(const std::vector<uint8_t>& picture, int64_t aimKB) {
  if (picture.empty()) return std::nullopt;
  PictureReaderRequest request;
  request.task = PictureReaderTask::compress;
  request.size = picture.size();
  request.aimKB = aimKB;
  request.limits = picture_reader_limits::Compress(picture.size());
  const PictureByteReader read = [&picture](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset >= picture.size()) return 0;
    const uint64_t count = std::min<uint64_t>(length, picture.size() - offset);
    std::copy_n(picture.data() + offset, count, into);
    return count;
  };
  // The bytes lie in memory: the reader's own blocks are what a read costs.
  PictureReaderAnswer answer = ReadWithinBudget(request, read);
  if (answer.end != PictureReaderEnd::answered || answer.verdict != PictureVerdict::draw || answer.bytes.empty())
    return std::nullopt;
  return std::move(answer.bytes);
}
