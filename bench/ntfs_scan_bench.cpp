// Deleted-file scan of a synthetic NTFS volume with 150,000 MFT records, and formatted scan of
// the same records left behind a new, small MFT in two extents 16 MiB apart: in process against
// a plain sequential read of the records (deleted-file scan) or of the whole volume (formatted
// scan, which looks at all of it), and through the real service at the application's poll period
// against the scan in process, side by side in the same run. The formatted scan's first moments
// (its first move of progress, its first file) are measured against the same plain read.
// MIRENDALE_NTFS_FORMATTED_IMAGE names a formatted volume image made elsewhere (a real one,
// filled and formatted again by the file system's own tools) to use in place of the synthetic one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NSScanDelegate.h"
#include "NTFSImageBuilder.h"
#include "ScanNTFS.h"
#include "VolumeScanBench.h"

using namespace ntfstest;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kRecords = 150000;
constexpr uint64_t kFolders = 2000;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class CountingDelegate : public NSScanDelegate {
 public:
  uint64_t files = 0;
  bool complete = false;
  // Seconds from the start to the first file, and to the first progress past nothing.
  Clock::time_point start = Clock::now();
  double firstFile = std::numeric_limits<double>::infinity();
  double firstProgress = std::numeric_limits<double>::infinity();
  void ScanDeleteFileData(const NSDeletedFileModel&) override {
    if (files++ == 0) firstFile = SecondsSince(start);
  }
  void ScanDeepFileData(NSDeepScanFileModel) override {}
  void ScanProgress(uint64_t done, uint64_t, const std::optional<std::string>&) override {
    if (done > 0 && firstProgress == std::numeric_limits<double>::infinity()) firstProgress = SecondsSince(start);
  }
  void ScanComplete() override { complete = true; }
  void ScanFailure(const std::optional<std::string>&) override {}
};

// A format leaves the old records where they were, past a new MFT of this many records (and
// the new bitmap right behind it); the records before kFirstOldRecord are the new volume's.
constexpr uint64_t kNewRecords = 64;
constexpr uint64_t kFirstOldRecord = 96;
// The old MFT grew a second extent this far behind its first, from this record on.
constexpr uint64_t kSecondExtentGapRecords = 16 * 1024;
constexpr uint64_t kSecondExtentRecord = 100000;
constexpr uint64_t kFormattedVolumeBytes = uint64_t{2} << 30;

// Where record `i` of the old MFT lies, counted in records from the MFT's start.
uint64_t OldRecordPosition(uint64_t i) { return i < kSecondExtentRecord ? i : i + kSecondExtentGapRecords; }

// Files of the image that are in use: those the formatted scan reports.
constexpr uint64_t LiveFiles() {
  uint64_t live = 0;
  for (uint64_t i = 16 + kFolders; i < kRecords; ++i) live += (i % 2) ? 0 : 1;
  return live;
}

// Folders first (each under an earlier one), then files: a third resident, the rest
// non-resident in one or two runs; every other file deleted. Formatted: the same records from
// kFirstOldRecord on, behind a new MFT of kNewRecords, those from kSecondExtentRecord on in the
// second extent; every record carries its number.
std::string BuildImage(const fs::path& dir, const std::string& name, bool formatted) {
  fs::create_directories(dir);
  std::string path = (dir / name).string();
  const uint64_t mftClusters = (formatted ? OldRecordPosition(kRecords) : kRecords) * kRecord / kCluster;
  // The formatted volume is as large as a small disk: its scan reads all of it.
  const uint64_t clusters = formatted ? kFormattedVolumeBytes / kCluster : mftClusters + 30000;
  NTFSImageBuilder image(path, clusters, formatted ? kNewRecords : kRecords);
  // The old MFT's clusters stay out of the new volume's allocations.
  if (formatted) image.Allocate(mftClusters - (image.FirstDataCluster() - kMFTCluster), false);
  const uint64_t t = NtTime(1700000000);
  const uint64_t data = image.Allocate(20000, false);
  std::vector<uint8_t> batch;
  batch.reserve(4096 * kRecord);
  const uint64_t first = formatted ? kFirstOldRecord : 16;
  uint64_t batchStart = first;
  for (uint64_t i = first; i < kRecords; ++i) {
    std::vector<uint8_t> record;
    std::u16string name = u"item-";
    for (char c : std::to_string(i)) name.push_back(char16_t(c));
    if (i < 16 + kFolders) {
      uint64_t parent = i < 32 ? 5 : 16 + (i * 7) % (i - 16);
      record = MFTRecordBuilder(0x0003).Number(uint32_t(i)).StdInfo(t).FileName(parent, name, 1, 0x10000000).Build();
    } else {
      uint64_t parent = 16 + i % kFolders;
      uint16_t flags = (i % 2) ? 0x0000 : 0x0001;
      MFTRecordBuilder b(flags);
      b.Number(uint32_t(i)).StdInfo(t).FileName(parent, name + u".dat");
      if (i % 3 == 0) {
        b.ResidentData(std::vector<uint8_t>(200, uint8_t(i)));
      } else {
        int64_t lcn = int64_t(data + (i * 13) % 19990);
        if (i % 3 == 1)
          b.NonResidentData({{lcn, 4}}, 4 * kCluster - 10);
        else
          b.NonResidentData({{lcn, 2}, {lcn + 5, 3}}, 5 * kCluster);
      }
      record = b.Build();
    }
    batch.insert(batch.end(), record.begin(), record.end());
    const bool extentEnds = formatted && i + 1 == kSecondExtentRecord;
    if (batch.size() >= 4096 * kRecord || i + 1 == kRecords || extentEnds) {
      image.WriteRecords(formatted ? OldRecordPosition(batchStart) : batchStart, batch);
      batch.clear();
      batchStart = i + 1;
    }
  }
  image.Finish();
  return image.ok() ? path : "";
}

// A plain read of the file's bytes [offset, end) in 1 MiB windows.
double SequentialRead(const std::string& path, uint64_t offset, uint64_t end) {
  auto start = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> window(1024 * 1024);
  uint64_t sum = 0;
  while (offset < end) {
    ssize_t got = ::pread(fd, window.data(), std::min<uint64_t>(window.size(), end - offset), off_t(offset));
    if (got <= 0) break;
    sum += window[0];
    offset += uint64_t(got);
  }
  ::close(fd);
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One image in a private temporary folder, made when its benchmark first runs, or one made
// elsewhere, which stays.
struct NTFSBenchImage {
  NTFSBenchImage(const std::string& name, bool formatted)
      : dir(fs::temp_directory_path() / ("mirendale-ntfs-bench-" + std::to_string(::getpid()) + "-" + name)),
        path(BuildImage(dir, name, formatted)),
        made(true) {}
  explicit NTFSBenchImage(const fs::path& image) : dir(image.parent_path()), path(image.string()), made(false) {}
  ~NTFSBenchImage() {
    if (made) fs::remove_all(dir);
  }
  fs::path dir;
  std::string path;
  bool made;
};

void BM_NTFSScan(benchmark::State& state, bool formatted) {
  const NTFSBenchImage& image = [formatted]() -> const NTFSBenchImage& {
    if (formatted) {
      static const char* const given = std::getenv("MIRENDALE_NTFS_FORMATTED_IMAGE");
      static const NTFSBenchImage formattedImage =
          given ? NTFSBenchImage(fs::path(given)) : NTFSBenchImage("bench-formatted.img", true);
      return formattedImage;
    }
    static const NTFSBenchImage deletedImage("bench.img", false);
    return deletedImage;
  }();
  const std::string& path = image.path;
  if (path.empty()) {
    state.SkipWithError("image not built");
    return;
  }
  VolumeScanBench bench{"NTFS",
                        image.dir.string(),
                        fs::path(path).filename().string(),
                        "/mnt/bench",
                        "ntfs",
                        "Windows NT File System (NTFS)",
                        {},
                        {}};
  const uint64_t mftStart = kMFTCluster * kCluster;
  bench.readMetadata = [&] {
    if (formatted) {
      SequentialRead(path, 0, fs::file_size(path));
    } else {
      SequentialRead(path, mftStart, mftStart + kRecords * kRecord);
    }
  };
  double firstProgress = std::numeric_limits<double>::infinity();
  double firstFile = firstProgress;
  bench.scanInProcess = [&](bool whole) {
    CountingDelegate delegate;
    ScanNTFS scanner;
    scanner.delegate = &delegate;
    if (whole) {
      scanner.formattedScan(bench.bsdName, "/");
    } else {
      scanner.scan(bench.bsdName, bench.rootDir, bench.rootDir);
    }
    if (!delegate.complete) state.SkipWithError("scan did not complete");
    firstProgress = std::min(firstProgress, delegate.firstProgress);
    firstFile = std::min(firstFile, delegate.firstFile);
    return delegate.files;
  };
  RunVolumeScanBench(state, bench, formatted);
  if (formatted) {
    const double readMs = state.counters["read_ms"].value;
    std::printf(
        "NTFS formatted scan in process: progress first moved after %.1f ms, first file after %.1f ms = %.4f x the "
        "plain read of the volume (%.1f ms); all files after %.1f ms\n",
        firstProgress * 1000, firstFile * 1000, firstFile * 1000 / readMs, readMs, state.counters["scan_ms"].value);
    state.counters["first_file_per_read"] = firstFile * 1000 / readMs;
  }
  if (formatted && !std::getenv("MIRENDALE_NTFS_FORMATTED_IMAGE")) {
    std::printf("NTFS formatted scan: %llu of the %llu files in use found\n",
                static_cast<unsigned long long>(state.counters["files"].value),
                static_cast<unsigned long long>(LiveFiles()));
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_NTFSScan, deleted, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_NTFSScan, formatted, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
