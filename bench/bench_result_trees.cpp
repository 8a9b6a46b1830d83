// Files found files into the full list and the three result trees: 1,000,000 of a realistic mix
// (folders up to five deep, types, days) and 20,000 files 1,024 folders deep. Prints the filing
// time per file against a plain append of the same files in the same run (the best runs of each),
// and the heap each found file costs in all (the service's record, the application's found file,
// the full list and the trees) against the 500-byte target.
#include "BenchFoundFiles.h"
#include "NSResultTrees.h"

#include <algorithm>

using namespace bench_files;

namespace {

constexpr double kTargetBytesPerFile = 500;

struct Measured {
  size_t files = 0;
  double plainSeconds = 0;
  double fileSeconds = 0;
  double recordBytes = 0;  // per file: the service's records with their texts
  double foundBytes = 0;   // per file: the application's found files
  double treeBytes = 0;    // per file: the full list and the trees
  size_t rootFiles = 0;
};

Measured Measure(RecordList (*make)(int, int), int count, int depth) {
  Measured measured;
  const size_t heapStart = HeapInUse();
  RecordList records = make(count, depth);
  const size_t heapRecords = HeapInUse() - records.capacity() * sizeof(records[0]);
  NSFileList files = FilesOf(records);
  records = RecordList();  // the found files hold the records now
  const size_t heapFound = HeapInUse() - files.capacity() * sizeof(files[0]);
  measured.files = files.size();

  // Baseline: one append per file to a plain list. The best of a few runs each, as the machine
  // is shared.
  measured.plainSeconds = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto plainStart = Clock::now();
    NSFileList plain;
    for (const auto& file : files) plain.push_back(file);
    measured.plainSeconds = std::min(measured.plainSeconds, Seconds(plainStart));
  }

  measured.fileSeconds = 1e9;
  std::unique_ptr<NSResultTrees> trees;
  for (int run = 0; run < 2; ++run) {
    trees = std::make_unique<NSResultTrees>();
    auto fileStart = Clock::now();
    for (const auto& file : files) trees->File(file, "");
    measured.fileSeconds = std::min(measured.fileSeconds, Seconds(fileStart));
  }
  files = NSFileList();  // the full list holds the files now
  const size_t heapTrees = HeapInUse();
  measured.rootFiles = trees->TypeList()[0]->ScanFileListNum();

  const double n = static_cast<double>(measured.files);
  measured.recordBytes = static_cast<double>(heapRecords - heapStart) / n;
  measured.foundBytes = static_cast<double>(heapFound - heapRecords) / n;
  measured.treeBytes = static_cast<double>(heapTrees - heapFound) / n;
  return measured;
}

// The plain append of a million files is the baseline of both cases: 20,000 files append while
// hot in the cache, which says nothing about filing.
void Print(const char* title, const Measured& m, double plainPerFile) {
  const double total = m.recordBytes + m.foundBytes + m.treeBytes;
  const double perFile = m.fileSeconds * 1e6 / static_cast<double>(m.files);
  std::printf("%s: %zu files (the type root holds %zu)\n", title, m.files, m.rootFiles);
  std::printf("  filed (list + 3 trees):       %.3f us/file\n", perFile);
  std::printf("  baseline plain append:        %.3f us/file (a million), filing/baseline ratio %.1f\n", plainPerFile,
              plainPerFile > 0 ? perFile / plainPerFile : 0.0);
  std::printf(
      "  heap per found file:          %.0f bytes = %.0f service record + %.0f found file + %.0f list and trees\n",
      total, m.recordBytes, m.foundBytes, m.treeBytes);
  std::printf("  against the %.0f-byte target:  ratio %.2f (application side alone %.0f bytes)\n", kTargetBytesPerFile,
              total / kTargetBytesPerFile, m.foundBytes + m.treeBytes);
}

}  // namespace

int main() {
  const Measured typical = Measure([](int count, int) { return MakeRecords(count); }, kFiles, 0);
  const double plainPerFile = typical.plainSeconds * 1e6 / static_cast<double>(typical.files);
  Print("typical", typical, plainPerFile);
  Print("deep (1,024 folders)", Measure(MakeDeepRecords, 20000, 1024), plainPerFile);
  std::printf("peak memory (VmHWM):            %.1f MiB\n", PeakKiB() / 1024.0);
  return 0;
}
