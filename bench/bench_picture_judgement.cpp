// The time a reader takes to judge a 206 MB 16-bit PNG of 36 MP (uncompressed, in chunks of 8 KiB),
// its bytes in this process as the service holds a file's blocks: found whole, and at the start of
// a record carved past it (its walk to IEND looks at 26,000 chunk headers); idle, and with three
// busy threads a processor (the load at which a walk that costs a round trip per chunk passed the
// judge's time). Against a baseline of the same run: the
// file's bytes copied once in this process. Medians; another reader program may be named
// (`bench_picture_judgement [program]`) to compare builds in the same minutes.
#include "LargePictures.h"
#include "PictureReader.h"
#include "PictureReaderLimits.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;
constexpr int kLoadedRounds = 3;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc >= 2 ? argv[1] : PictureReaderProgram();
  char pattern[] = "/tmp/mirendale-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  const std::string path = (folder / "picture.png").string();
  std::vector<uint8_t> bytes;
  if (WriteLargePng16(path, 6000, 6000)) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (bytes.empty()) return 1;

  // The picture alone (a file found whole), and followed by 30 MB of other bytes (a record carved
  // past it: its chunks are walked to IEND).
  constexpr uint64_t kFollowing = 30'000'000;
  const uint64_t picture = bytes.size();
  uint64_t served = picture;
  const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset >= served) return 0;
    const uint64_t count = std::min<uint64_t>(length, served - offset);
    const uint64_t own = offset < picture ? std::min(count, picture - offset) : 0;
    std::memcpy(into, bytes.data() + offset, own);
    for (uint64_t k = own; k < count; ++k) into[k] = static_cast<uint8_t>((offset + k) * 131 >> 3);
    return count;
  };
  // Each judgement must come to the picture's end, as the service's does.
  const auto judged = [&](std::vector<double>& times) {
    PictureReaderRequest request;
    request.size = served;
    request.limits = picture_reader_limits::Judge(served);
    const Clock::time_point begun = Clock::now();
    const PictureReaderAnswer answer = ReadInPictureReader(request, read, program);
    times.push_back(Seconds(begun));
    if (answer.end != PictureReaderEnd::answered || answer.verdict != PictureVerdict::draw ||
        answer.dataEnd != picture) {
      std::printf("  a judgement ended %d, verdict %d, data end %llu\n", static_cast<int>(answer.end),
                  static_cast<int>(answer.verdict), static_cast<unsigned long long>(answer.dataEnd));
      return false;
    }
    return true;
  };

  std::vector<double> copies;
  std::vector<uint8_t> copy(bytes.size());
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point begun = Clock::now();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    copies.push_back(Seconds(begun));
  }
  const double megabytes = static_cast<double>(picture) / 1e6;
  const double baseline = Median(copies);
  std::printf("judgement of a %.0f MB 16-bit PNG (%s)\n", megabytes, program.c_str());
  std::printf("  its bytes copied once: %.1f ms\n", baseline * 1e3);
  bool well = true;
  for (const uint64_t following : {uint64_t{0}, kFollowing}) {
    served = picture + following;
    std::vector<double> idle, loaded;
    for (int round = 0; round < kRounds; ++round) well = judged(idle) && well;
    {
      std::atomic<bool> spinning{true};
      std::vector<std::thread> spinners;
      const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
      for (unsigned k = 0; k < 3 * processors; ++k)
        spinners.emplace_back([&spinning] {
          while (spinning.load(std::memory_order_relaxed)) {}
        });
      for (int round = 0; round < kLoadedRounds; ++round) well = judged(loaded) && well;
      spinning = false;
      for (std::thread& spinner : spinners) spinner.join();
    }
    std::printf(" %s\n", following == 0 ? "the file alone:" : "followed by 30 MB of other bytes:");
    std::printf("  idle: %.1f ms (%.1f ms per 100 MB), %.2fx the copy\n", Median(idle) * 1e3,
                Median(idle) * 1e3 * 100 / megabytes, Median(idle) / baseline);
    std::printf("  three busy threads a processor: %.1f ms (%.1f ms per 100 MB), %.2fx the copy\n",
                Median(loaded) * 1e3, Median(loaded) * 1e3 * 100 / megabytes, Median(loaded) / baseline);
  }
  return well ? 0 : 1;
}
