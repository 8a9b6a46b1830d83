// What starting a picture reader costs: the time from the call to the reader's first read request
// (its program loaded, its rights given up, its limits and filter on), the median of 50
// judgements of a small BMP of its header's size, for the lean reader every tile starts and, for
// comparison, the Qt reader (Qt's plugins loaded too). The baseline, measured in the same run, is
// the tests' stand-in reader, a bare program that asks its first read as soon as it runs; the
// lean reader's start is to be at most twice its.
#include "PictureReader.h"
#include "PictureReaderLimits.h"

#include <sys/resource.h>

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

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The processor time of the children reaped so far.
double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Start {
  double wallMs;  // call to first read
  double cpuMs;   // the whole run's processor time
};

Start MedianStart(const std::string& program, int64_t aimKB) {
  std::vector<uint8_t> bmp(70, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  std::vector<double> starts, cpu;
  for (int run = 0; run < kRuns; ++run) {
    PictureReaderRequest request;
    request.size = bmp.size();
    request.aimKB = aimKB;
    request.limits = picture_reader_limits::Judge(bmp.size());
    Clock::time_point firstRead{};
    const Clock::time_point begun = Clock::now();
    const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
      if (firstRead == Clock::time_point{}) firstRead = Clock::now();
      if (offset >= bmp.size()) return 0;
      const uint64_t count = std::min<uint64_t>(length, bmp.size() - offset);
      std::memcpy(into, bmp.data() + offset, count);
      return count;
    };
    const double cpuBefore = ChildrenCpuMs();
    const PictureReaderAnswer answer = ReadInPictureReader(request, read, program);
    if (answer.end != PictureReaderEnd::answered || firstRead == Clock::time_point{}) {
      std::fprintf(stderr, "%s did not answer\n", program.c_str());
      return {-1, -1};
    }
    starts.push_back(std::chrono::duration<double, std::milli>(firstRead - begun).count());
    cpu.push_back(ChildrenCpuMs() - cpuBefore);
  }
  return {Median(starts), Median(cpu)};
}

}  // namespace

int main() {
  const Start baseline = MedianStart(STAND_IN_READER, kStandInReads);
  const Start reader = MedianStart(PictureReaderProgram(), 0);
  const Start qtReader = MedianStart(PictureReaderQtProgram(), 0);
  if (baseline.wallMs <= 0 || reader.wallMs <= 0 || qtReader.wallMs <= 0) return 1;
  std::printf(
      "reader start (call to first read, median of %d): %.2f ms, its processor time %.2f ms; a bare program: "
      "%.2f ms, %.2f ms; ratio %.2f (at most 2: %s)\n",
      kRuns, reader.wallMs, reader.cpuMs, baseline.wallMs, baseline.cpuMs, reader.wallMs / baseline.wallMs,
      reader.wallMs <= 2 * baseline.wallMs ? "yes" : "no");
  std::printf("the Qt reader's start: %.2f ms, its processor time %.2f ms; ratio %.2f\n", qtReader.wallMs,
              qtReader.cpuMs, qtReader.wallMs / baseline.wallMs);
  return 0;
}
