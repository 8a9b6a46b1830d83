// Files 1,000,000 found files of a realistic mix (folders, types, days) into the full list and the
// three result trees; prints time per record, heap per file (records, trees) and the peak memory,
// against a baseline of appending the same files to one plain list in the same run.
#include "BenchFoundFiles.h"
#include "NSResultTrees.h"

using namespace bench_files;

int main() {
  size_t heapStart = HeapInUse();
  auto made = Clock::now();
  NSFileList files = MakeFiles();
  double makeSeconds = Seconds(made);
  size_t heapRecords = HeapInUse();

  // Baseline: one append per file to a plain list.
  auto plainStart = Clock::now();
  {
    NSFileList plain;
    for (const auto& file : files) plain.push_back(file);
  }
  double plainSeconds = Seconds(plainStart);

  size_t heapBeforeTrees = HeapInUse();
  NSResultTrees trees;
  auto fileStart = Clock::now();
  for (const auto& file : files) trees.File(file, "");
  double fileSeconds = Seconds(fileStart);
  size_t heapTrees = HeapInUse();

  std::printf("files:                      %d\n", kFiles);
  std::printf("record + found file made:   %.3f us/record (%.2f s)\n", makeSeconds * 1e6 / kFiles, makeSeconds);
  std::printf("filed (list + 3 trees):     %.3f us/record (%.2f s)\n", fileSeconds * 1e6 / kFiles, fileSeconds);
  std::printf("baseline plain append:      %.3f us/record, filing/baseline ratio %.1f\n",
              plainSeconds * 1e6 / kFiles, plainSeconds > 0 ? fileSeconds / plainSeconds : 0.0);
  std::printf("heap per file, records:     %.0f bytes\n", double(heapRecords - heapStart) / kFiles);
  std::printf("heap per file, list+trees:  %.0f bytes\n", double(heapTrees - heapBeforeTrees) / kFiles);
  std::printf("peak memory (VmHWM):        %.1f MiB\n", PeakKiB() / 1024.0);
  std::printf("check: root holds %zu files\n", trees.TypeList()[0]->ScanFileListNum());
  return 0;
}
