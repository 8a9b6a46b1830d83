// What starting a picture reader costs: the time from the call to the reader's first read request
// (its program loaded, its rights given up, its plugins loaded, its limits and filter on), the
// median of 50 judgements of a small BMP of its header's size. The baseline, measured in the same
// run, is the tests' stand-in reader, which asks its first read as soon as it runs.
#include "PictureReader.h"
#include "PictureReaderLimits.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 50;
// readsFive in the stand-in: five reads of a byte, then an answer.
constexpr int64_t kStandInReads = 7;

double MedianStartMs(const std::string& program, int64_t aimKB) {
  std::vector<uint8_t> bmp(70, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  std::vector<double> starts;
  for (int run = 0; run < kRuns; ++run) {
    PictureReaderRequest request;
    request.size = bmp.size();
    request.aimKB = aimKB;
    request.limits = picture_reader_limits::Judge();
    Clock::time_point firstRead{};
    const Clock::time_point begun = Clock::now();
    const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
      if (firstRead == Clock::time_point{}) firstRead = Clock::now();
      if (offset >= bmp.size()) return 0;
      const uint64_t count = std::min<uint64_t>(length, bmp.size() - offset);
      std::memcpy(into, bmp.data() + offset, count);
      return count;
    };
    const PictureReaderAnswer answer = ReadInPictureReader(request, read, program);
    if (answer.end != PictureReaderEnd::answered || firstRead == Clock::time_point{}) {
      std::fprintf(stderr, "%s did not answer\n", program.c_str());
      return -1;
    }
    starts.push_back(std::chrono::duration<double, std::milli>(firstRead - begun).count());
  }
  std::nth_element(starts.begin(), starts.begin() + kRuns / 2, starts.end());
  return starts[kRuns / 2];
}

}  // namespace

int main() {
  const double baseline = MedianStartMs(STAND_IN_READER, kStandInReads);
  const double reader = MedianStartMs(PictureReaderProgram(), 0);
  if (baseline <= 0 || reader <= 0) return 1;
  std::printf("reader start (call to first read, median of %d): %.2f ms; a bare program: %.2f ms; ratio %.2f\n", kRuns,
              reader, baseline, reader / baseline);
  return 0;
}
