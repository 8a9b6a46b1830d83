// Files 1,000,000 found files of a realistic mix (folders, types, days) into the full list and the
// three result trees; prints time per record, heap per file (records, trees) and the peak memory,
// against a baseline of appending the same files to one plain list in the same run.
#include "NSResultTrees.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 1000000;

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

NSFileList MakeFiles() {
  static const char* kExtensions[] = {"jpg", "JPG", "png", "docx", "pdf", "txt", "mp4", "mov", "mp3", "zip",
                                      "heic", "xlsx", "html", "json", "cpp", "bin", "qqq", "", "gz", "wav"};
  static const char* kTops[] = {"Users", "DCIM", "Documents", "Music", "Projects", "Downloads"};
  std::mt19937 random(42);
  NSFileList files;
  files.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    auto record = std::make_shared<NSDeletedFileModel>();
    const char* extension = kExtensions[random() % std::size(kExtensions)];
    record->FileName = "file_" + std::to_string(i) + (*extension ? std::string(".") + extension : "");
    // Up to five levels, a few thousand folders in all.
    std::string path = std::string("/") + kTops[random() % std::size(kTops)];
    int depth = 1 + static_cast<int>(random() % 5);
    for (int level = 1; level < depth; ++level) path += "/d" + std::to_string(random() % (level == 1 ? 40 : 8));
    record->Path = path;
    char time[32];
    std::snprintf(time, sizeof time, "%d-%.2d-%.2d %.2d:%.2d:%.2d", 2015 + static_cast<int>(random() % 10),
                  1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28),
                  static_cast<int>(random() % 24), static_cast<int>(random() % 60), static_cast<int>(random() % 60));
    record->WriteTime = time;
    record->FileSize = random() % 50000000;
    files.push_back(NSFileData::CreateDelete(std::move(record)));
  }
  return files;
}

}  // namespace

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
