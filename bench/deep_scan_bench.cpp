// The deep scan with every handler and the whole catalogue of this build:
// - on a 1 GiB image (random bytes with image files sprinkled in) against a plain sequential
//   read of the same image in the same run, as the ratio of the two throughputs;
// - on a 1 GiB image of mostly empty space (the same files laid the same way in zeros) against a
//   plain read of it, and its processor time against that of the scan of the random image;
// - on an image holding 100,000 small carvable files, through the real service at the
//   application's deep-scan poll period, against the same scan in process.
// Each time is the best of a few rounds, so a busy machine disturbs the figures little.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "FileSupportTable.h"
#include "NSScanDelegate.h"
#include "NSSuperRecover.h"
#include "ServiceScanClient.h"

namespace {
constexpr int64_t kImageBytes = 1LL << 30;
constexpr int64_t kWindow = 8 * 1024 * 1024;
constexpr int64_t kStep = 512;
constexpr int64_t kSpacing = 1024 * 1024;  // one sample per MiB
constexpr int kRounds = 5;
constexpr uint64_t kNoBytes = 0;
// A scan of mostly empty space runs at least at this share of a plain read's throughput.
constexpr double kLeastZeroSpaceRatio = 0.5;
constexpr uint64_t kSmallFiles = 100000;
constexpr size_t kSmallFileSpacing = 4096;
constexpr auto kDeepScanPollPeriod = std::chrono::milliseconds(3000);

class CountingDelegate : public NSScanDelegate {
 public:
  void ScanDeleteFileData(const NSDeletedFileModel&) override {}
  void ScanDeepFileData(NSDeepScanFileModel) override { ++files; }
  void ScanProgress(uint64_t, uint64_t, const std::optional<std::string>&) override {}
  void ScanComplete() override { completed = true; }
  void ScanFailure(const std::optional<std::string>&) override {}
  uint64_t files = 0;
  bool completed = false;
};

std::vector<uint8_t> ReadSample(const char* name) {
  std::ifstream in(std::string(MIRENDALE_FIXTURE_DIR) + "/carving/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the process: on a busy machine the time a run waits for a processor is not its own.
// The read runs on the calling thread alone; the scan's figure counts its reading threads too.
double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// An image file in a private temporary folder, written chunk by chunk by `fill` (the last chunk whole).
class BenchImage {
 public:
  BenchImage(const char* name, int64_t bytes, int64_t chunkBytes,
             const std::function<uint64_t(int64_t at, std::vector<uint8_t>& chunk)>& fill) {
    std::string pattern = (std::filesystem::temp_directory_path() / "deep-scan-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    m_Folder = pattern;
    m_Path = (m_Folder / name).string();
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkBytes));
    std::FILE* out = std::fopen(m_Path.c_str(), "wb");
    for (m_Bytes = 0; m_Bytes < bytes; m_Bytes += chunkBytes) {
      m_Files += fill(m_Bytes, chunk);
      std::fwrite(chunk.data(), 1, chunk.size(), out);
    }
    std::fclose(out);
  }
  ~BenchImage() { std::filesystem::remove_all(m_Folder); }

  const std::string& Path() const { return m_Path; }
  std::string Folder() const { return m_Folder.string(); }
  std::string Name() const { return std::filesystem::path(m_Path).filename().string(); }
  int64_t Bytes() const { return m_Bytes; }
  uint64_t Files() const { return m_Files; }

 private:
  std::filesystem::path m_Folder;
  std::string m_Path;
  int64_t m_Bytes = 0;  // whole chunks
  uint64_t m_Files = 0;
};

// One sample per MiB at a random 4 KiB boundary, its slack zeroed, in random bytes or in zeros.
// Both fillings draw the same numbers, so the samples lie at the same places.
std::function<uint64_t(int64_t, std::vector<uint8_t>&)> SampleFill(bool randomFill) {
  static const std::vector<std::vector<uint8_t>> samples = {ReadSample("sample.png"), ReadSample("sample.jpg"),
                                                            ReadSample("sample.bmp"), ReadSample("sample.gif"),
                                                            ReadSample("sample.ico"), ReadSample("sample.psd")};
  return [random = std::mt19937_64(42), randomFill](int64_t at, std::vector<uint8_t>& chunk) mutable {
    for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
      const uint64_t v = random();
      std::memcpy(&chunk[i], randomFill ? &v : &kNoBytes, 8);
    }
    const auto& sample = samples[static_cast<size_t>(at / kSpacing) % samples.size()];
    const size_t offset = static_cast<size_t>(random() % 64) * 4096;
    std::memcpy(&chunk[offset], sample.data(), sample.size());
    const size_t slack = (offset + sample.size() + 511) / 512 * 512;
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(offset + sample.size()),
              chunk.begin() + static_cast<std::ptrdiff_t>(slack), 0);
    return uint64_t{1};
  };
}

const BenchImage& SprinkledImage() {
  static const BenchImage image("image.bin", kImageBytes, kSpacing, SampleFill(true));
  return image;
}

const BenchImage& MostlyZeroImage() {
  static const BenchImage image("mostly-zero.bin", kImageBytes, kSpacing, SampleFill(false));
  return image;
}

// kSmallFiles PNG files, one every 4 KiB, nothing else.
const BenchImage& SmallFilesImage() {
  static const std::vector<uint8_t> png = ReadSample("sample.png");
  static const BenchImage image("small-files.bin", static_cast<int64_t>(kSmallFiles * kSmallFileSpacing), kSpacing,
                                [](int64_t, std::vector<uint8_t>& chunk) {
                                  std::fill(chunk.begin(), chunk.end(), 0);
                                  for (size_t at = 0; at + kSmallFileSpacing <= chunk.size(); at += kSmallFileSpacing)
                                    std::memcpy(&chunk[at], png.data(), png.size());
                                  return uint64_t{chunk.size() / kSmallFileSpacing};
                                });
  return image;
}

// Every handler of this build, as the application names them in a deep-scan request.
std::string EveryHandler() {
  std::string types;
  for (const FileSupportEntry& entry : FileSupportTable()) {
    if (!entry.create) continue;
    if (!types.empty()) types += ',';
    types += entry.typeId;
  }
  return types;
}

double SequentialReadSeconds(const BenchImage& image) {
  const auto begin = std::chrono::steady_clock::now();
  const int fd = ::open(image.Path().c_str(), O_RDONLY);
  std::vector<uint8_t> buffer(kWindow);
  uint64_t sum = 0;
  for (int64_t at = 0; at < image.Bytes(); at += kWindow) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
    if (got <= 0) break;
    sum += buffer[static_cast<size_t>(got) - 1];
  }
  ::close(fd);
  benchmark::DoNotOptimize(sum);
  return Seconds(begin);
}

double DeepScanSeconds(const BenchImage& image, CountingDelegate& delegate) {
  const auto begin = std::chrono::steady_clock::now();
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.initFileSupport(std::nullopt);
  engine.SetScanBlockSize(kStep);
  engine.SetReadBlockSize(kWindow);
  engine.DeepScan(image.Path(), 0, 0, 0);
  return Seconds(begin);
}

struct ScanAgainstRead {
  double read = std::numeric_limits<double>::max();
  double scan = read;
  double readCpu = read;
  double scanCpu = read;
  uint64_t found = 0;
};

// The best of kRounds of a plain read and of the scan of `image`, warm.
ScanAgainstRead MeasureAgainstRead(const BenchImage& image) {
  SequentialReadSeconds(image);  // brings the image into the page cache for both
  ScanAgainstRead best;
  for (int round = 0; round < kRounds; ++round) {
    const double c0 = ProcessCpuSeconds();
    best.read = std::min(best.read, SequentialReadSeconds(image));
    const double c1 = ProcessCpuSeconds();
    CountingDelegate delegate;
    best.scan = std::min(best.scan, DeepScanSeconds(image, delegate));
    const double c2 = ProcessCpuSeconds();
    best.readCpu = std::min(best.readCpu, c1 - c0);
    best.scanCpu = std::min(best.scanCpu, c2 - c1);
    best.found = delegate.files;
  }
  return best;
}

void Report(benchmark::State& state, const char* what, const BenchImage& image, const ScanAgainstRead& m) {
  const double mib = static_cast<double>(image.Bytes()) / (1 << 20);
  std::printf(
      "deep scan of %.0f MiB %s: %.3f x the throughput of a plain sequential read (read %.0f MiB/s, scan %.0f "
      "MiB/s, %llu of %llu files); in processor time %.3f x\n",
      mib, what, m.read / m.scan, mib / m.read, mib / m.scan, static_cast<unsigned long long>(m.found),
      static_cast<unsigned long long>(image.Files()), m.readCpu / m.scanCpu);
  state.counters["read_MiB_per_s"] = mib / m.read;
  state.counters["scan_MiB_per_s"] = mib / m.scan;
  state.counters["ratio"] = m.read / m.scan;
  state.counters["cpu_ratio"] = m.readCpu / m.scanCpu;
  state.counters["files_found"] = static_cast<double>(m.found);
  state.counters["files_laid"] = static_cast<double>(image.Files());
}

void BM_DeepScanAgainstSequentialRead(benchmark::State& state) {
  const BenchImage& image = SprinkledImage();
  ScanAgainstRead measured;
  for (auto _ : state) {
    measured = MeasureAgainstRead(image);
    state.SetIterationTime(measured.scan);
  }
  Report(state, "of random bytes", image, measured);
}
BENCHMARK(BM_DeepScanAgainstSequentialRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Empty space is most of a disk: its scan should run near read speed, and a position of zeros
// should cost no more than one of random bytes (the same files lie in both images).
void BM_DeepScanOfMostlyZeroSpace(benchmark::State& state) {
  const BenchImage& zeros = MostlyZeroImage();
  const BenchImage& random = SprinkledImage();
  ScanAgainstRead measured;
  ScanAgainstRead randomMeasured;
  for (auto _ : state) {
    measured = MeasureAgainstRead(zeros);
    randomMeasured = MeasureAgainstRead(random);
    state.SetIterationTime(measured.scan);
  }
  Report(state, "mostly zeros", zeros, measured);
  const double cpuPerRandom = measured.scanCpu / randomMeasured.scanCpu;
  const bool met = measured.read / measured.scan >= kLeastZeroSpaceRatio && cpuPerRandom <= 1.0;
  std::printf(
      "deep scan processor time: zeros %.3f s, random bytes %.3f s = %.3f x; targets (>= %.1f x a plain read, "
      "<= 1 x the processor time of random bytes) %s\n",
      measured.scanCpu, randomMeasured.scanCpu, cpuPerRandom, kLeastZeroSpaceRatio, met ? "met" : "NOT met");
  state.counters["cpu_zeros_per_random"] = cpuPerRandom;
  if (measured.found != randomMeasured.found) state.SkipWithError("the two images did not yield the same files");
}
BENCHMARK(BM_DeepScanOfMostlyZeroSpace)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The client learns the end at the first poll after it, so the scan through the service can end
// no earlier than that poll; the figure is its time against that poll.
void BM_DeepScanOfSmallFilesThroughTheService(benchmark::State& state) {
  const BenchImage& image = SmallFilesImage();
  SequentialReadSeconds(image);
  ServiceScanClient service(image.Folder());
  double inProcess = std::numeric_limits<double>::max();
  double throughService = inProcess;
  uint64_t found = 0;
  ServiceScanResult polled;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      CountingDelegate delegate;
      inProcess = std::min(inProcess, DeepScanSeconds(image, delegate));
      found = delegate.files;
      polled = service.DeepScan(image.Name(), kWindow, kStep, EveryHandler(), static_cast<uint64_t>(image.Bytes()),
                                kDeepScanPollPeriod);
      throughService = std::min(throughService, polled.seconds);
    }
    state.SetIterationTime(throughService);
  }
  if (polled.failed || polled.records != found) state.SkipWithError("the service did not deliver every record");
  const double period = std::chrono::duration<double>(kDeepScanPollPeriod).count();
  const double firstPollAfter = std::ceil(inProcess / period) * period;
  std::printf(
      "deep scan of %llu small files: in process %.0f ms; through the service at a %.0f ms poll %.0f ms = %.2f x the "
      "first poll after the scan in process (%.0f ms), %llu records\n",
      static_cast<unsigned long long>(image.Files()), inProcess * 1000, period * 1000, throughService * 1000,
      throughService / firstPollAfter, firstPollAfter * 1000, static_cast<unsigned long long>(polled.records));
  state.counters["files"] = static_cast<double>(found);
  state.counters["scan_ms"] = inProcess * 1000;
  state.counters["service_ms"] = throughService * 1000;
  state.counters["service_per_first_poll"] = throughService / firstPollAfter;
}
BENCHMARK(BM_DeepScanOfSmallFilesThroughTheService)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
