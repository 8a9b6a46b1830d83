// Every hostile picture, read by a reader process as the service judges it and as the
// application fits it to a tile and to the preview window, ends as it must within 15 s: the reader
// within its ceiling, the reads it asked for within its bound, and this process about as large as
// before.
#include "HostilePictures.h"
#include "PictureReader.h"
#include "PictureReaderLimits.h"
#include "ProcText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <fstream>
#include <ostream>

namespace {

namespace limits = picture_reader_limits;
using std::chrono::milliseconds;

constexpr uint64_t kMiB = 1024 * 1024;
// Every hostile picture ends within this, whatever the task.
constexpr std::chrono::seconds kMostTime(15);
// The most one read of the reader asks for (the wire's bound).
constexpr uint64_t kMostOneRead = kMiB;
// What this process may grow by while a reader runs: its reads' buffers and the answer, not the
// picture's decode (hundreds of MiB).
constexpr int64_t kMostOwnGrowthKiB = 64 * 1024;

struct ReaderTask {
  const char* name;
  PictureReaderTask task;
  // The room a fit is shown in: the results' tile (NSFileThumbPreViewCell's), the preview window.
  uint32_t width;
  uint32_t height;
  PictureReaderLimits (*limits)(uint64_t size);
};

const ReaderTask kTasks[] = {
    {"judge", PictureReaderTask::judge, 0, 0, limits::Judge},
    {"tile", PictureReaderTask::fit, 100, 70, limits::TileFit},
    {"preview", PictureReaderTask::fit, 1200, 800, limits::PreviewFit},
};

PictureReaderRequest RequestFor(const ReaderTask& task, uint64_t size) {
  PictureReaderRequest request;
  request.task = task.task;
  request.size = size;
  request.width = task.width;
  request.height = task.height;
  request.limits = task.limits(size);
  return request;
}

const char* EndName(PictureReaderEnd end) {
  switch (end) {
    case PictureReaderEnd::answered:
      return "answered";
    case PictureReaderEnd::outOfMemory:
      return "outOfMemory";
    case PictureReaderEnd::outOfTime:
      return "outOfTime";
    case PictureReaderEnd::died:
      return "died";
    case PictureReaderEnd::tooManyReads:
      return "tooManyReads";
    case PictureReaderEnd::notStarted:
      return "notStarted";
    case PictureReaderEnd::busy:
      return "busy";
    case PictureReaderEnd::cancelled:
      return "cancelled";
  }
  return "?";
}

const HostilePicture& Named(const std::string& name) {
  for (const HostilePicture& picture : HostilePictures())
    if (picture.name == name) return picture;
  throw std::runtime_error("no hostile picture " + name);
}

// The reader's resident bytes with its libraries, as a small valid picture's reader shows them
// now: what the kernel's ceiling comes on top of. Taken right before each case: a reader started
// by a process under AddressSanitizer, whose spawn copies that process, is counted with its
// parent's resident bytes of the moment.
uint64_t LibrariesPeak(const ReaderTask& task) {
  static const std::vector<uint8_t> small = Named("bmp_52_byte_header").make();
  HostileRecord record(small, 0);
  const PictureReaderAnswer answer = ReadInPictureReader(RequestFor(task, record.size()), record.Reader());
  EXPECT_EQ(answer.end, PictureReaderEnd::answered);
  return answer.readerPeakBytes;
}

// This process's peak resident size starts over from its resident size now.
void ResetOwnPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int64_t OwnKiB(const char* field) {
  const std::optional<std::string> value = ProcStatusField("/proc/self/status", field);
  return value ? std::strtoll(value->c_str(), nullptr, 10) : -1;
}

using Case = std::tuple<HostilePicture, ReaderTask>;

}  // namespace

// Cases print as their names.
void PrintTo(const HostilePicture& picture, std::ostream* out) { *out << picture.name; }

namespace {

void PrintTo(const ReaderTask& task, std::ostream* out) { *out << task.name; }

class HostileReader : public testing::TestWithParam<Case> {};

TEST_P(HostileReader, EndsAsItMustWithinItsBounds) {
  const auto& [picture, task] = GetParam();
  HostileRecord record(picture);
  const PictureReaderRequest request = RequestFor(task, record.size());
  const uint64_t librariesPeak = LibrariesPeak(task);

  ResetOwnPeak();
  const int64_t ownBefore = OwnKiB("VmHWM");
  const auto started = std::chrono::steady_clock::now();
  const PictureReaderAnswer answer = ReadInPictureReader(request, record.Reader());
  const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
  const int64_t ownGrowth = OwnKiB("VmHWM") - ownBefore;

  std::printf(
      "hostile | %s | %s | %s | %s | %lld ms | reader %.1f MiB (small picture %.1f MiB) | read %.2f MiB | "
      "own +%.1f MiB\n",
      picture.name.c_str(), task.name, PictureVerdictName(answer.verdict), EndName(answer.end),
      static_cast<long long>(took.count()), answer.readerPeakBytes / double(kMiB), librariesPeak / double(kMiB),
      record.servedBytes() / double(kMiB), ownGrowth / 1024.0);
  RecordProperty("verdict", PictureVerdictName(answer.verdict));
  RecordProperty("milliseconds", static_cast<int>(took.count()));
  RecordProperty("reader_peak_kib", static_cast<int>(answer.readerPeakBytes / 1024));

  // A reader that never ran proves nothing of what it reads.
  ASSERT_NE(answer.end, PictureReaderEnd::notStarted);
  EXPECT_LE(took, kMostTime);
  EXPECT_LE(answer.readerPeakBytes, request.limits.memoryBytes + librariesPeak)
      << "its libraries alone: " << librariesPeak / kMiB << " MiB";
  EXPECT_LE(record.servedBytes(), request.limits.mostReadBytes);
  EXPECT_LE(record.largestRead(), kMostOneRead);
  EXPECT_LE(ownGrowth, kMostOwnGrowthKiB);
  // A reader the machine's load held from its processor for most of its time says nothing of the
  // picture (busy: it is asked again), within the same bounds.
  if (answer.end == PictureReaderEnd::busy) {
    EXPECT_EQ(answer.verdict, PictureVerdict::unjudged);
    return;
  }
  // The end and the verdict tell the same.
  if (answer.end == PictureReaderEnd::outOfMemory || answer.end == PictureReaderEnd::outOfTime) {
    EXPECT_EQ(answer.verdict, PictureVerdict::tooLarge);
  }
  if (answer.end == PictureReaderEnd::died) {
    EXPECT_EQ(answer.verdict, PictureVerdict::notPicture);
  }
  EXPECT_NE(answer.verdict, PictureVerdict::unjudged);

  const bool judge = task.task == PictureReaderTask::judge;
  if (picture.must == HostileEnd::draw) {
    ASSERT_EQ(answer.verdict, PictureVerdict::draw) << "must be drawn";
    EXPECT_EQ(answer.width, picture.width);
    EXPECT_EQ(answer.height, picture.height);
    // Its data end where its rows do, never where a size field claims.
    EXPECT_EQ(answer.dataEnd, picture.dataEnd != 0 ? picture.dataEnd : record.bytes().size());
    EXPECT_LE(answer.headerBytes, record.bytes().size());
    if (judge) {
      EXPECT_TRUE(answer.bytes.empty());
      return;
    }
    // Upright, never enlarged: shown at its own sides when they fit the room, else fitted to it;
    // every pixel its colour.
    const uint32_t width = picture.turned ? picture.height : picture.width;
    const uint32_t height = picture.turned ? picture.width : picture.height;
    if (width <= task.width && height <= task.height) {
      ASSERT_EQ(answer.shownWidth, width);
      ASSERT_EQ(answer.shownHeight, height);
    } else {
      ASSERT_TRUE(answer.shownWidth == task.width || answer.shownHeight == task.height);
      ASSERT_LE(answer.shownWidth, task.width);
      ASSERT_LE(answer.shownHeight, task.height);
      EXPECT_NEAR(double(answer.shownWidth) / answer.shownHeight, double(width) / height, 0.05);
    }
    ASSERT_EQ(answer.bytes.size(), size_t{answer.shownWidth} * answer.shownHeight * 4);
    for (size_t k = 0; k < answer.bytes.size(); k += 4)
      for (size_t c = 0; c < 4; ++c)
        ASSERT_NEAR(answer.bytes[k + c], (picture.drawnRgba >> (24 - 8 * c)) & 0xFF, 1) << "pixel " << k / 4;
    return;
  }
  if (judge && answer.verdict == PictureVerdict::draw) {
    // The judgement reads headers, not decodes: a picture whose decode breaks every ceiling may
    // be judged drawable, but then what the service sends of it is its own bytes, never a record
    // carved past them, and its fit says it is not drawn.
    EXPECT_LE(answer.dataEnd, record.bytes().size()) << "judged drawable, sent as the record it claims";
    return;
  }
  EXPECT_TRUE(EndsAs(picture.must, answer.verdict))
      << "must end as " << HostileEndName(picture.must) << ", ended " << PictureVerdictName(answer.verdict) << " ("
      << EndName(answer.end) << ")";
  if (answer.verdict != PictureVerdict::draw) {
    EXPECT_TRUE(answer.bytes.empty());
  }
  // What the service sends of a picture not drawn is its header, within what the judgement reads.
  if (judge) {
    EXPECT_LE(answer.headerBytes, std::min(record.size(), request.limits.mostReadBytes));
  }
}

// A tile and a preview of the same bytes say the same of them: drawn, too large or no picture
// (the room and the share differ, what the bytes are does not). Pictures in turns on a few
// threads, each one's two readers one after the other.
TEST(HostileReaders, ATileAndAPreviewGiveOneVerdict) {
  const std::vector<HostilePicture>& pictures = HostilePictures();
  std::vector<std::pair<PictureVerdict, PictureVerdict>> verdicts(pictures.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (size_t k; (k = next++) < pictures.size();) {
        HostileRecord record(pictures[k]);
        // A reader that could not run for it now (busy on a loaded machine) says nothing of the
        // picture, and is asked again, as the application asks again.
        const auto verdict = [&record](const ReaderTask& task) {
          PictureReaderAnswer answer;
          for (int tries = 0; tries < 5; ++tries) {
            answer = ReadInPictureReader(RequestFor(task, record.size()), record.Reader());
            if (!ReaderCouldNotRun(answer.end)) break;
          }
          return answer.verdict;
        };
        verdicts[k].first = verdict(kTasks[1]);
        verdicts[k].second = verdict(kTasks[2]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t k = 0; k < pictures.size(); ++k) {
    EXPECT_EQ(verdicts[k].first, verdicts[k].second)
        << pictures[k].name << ": tile " << PictureVerdictName(verdicts[k].first) << ", preview "
        << PictureVerdictName(verdicts[k].second);
  }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(All, HostileReader,
                         testing::Combine(testing::ValuesIn(HostilePictures()), testing::ValuesIn(kTasks)), CaseName);

}  // namespace
