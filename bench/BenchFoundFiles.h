#pragma once
// What the benchmarks of the result model share: a million found files of a realistic mix
// (folders, types, days, sizes), the heap in use, the peak memory and a stopwatch.
#include "NSFileData.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace bench_files {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 1000000;

inline size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

inline long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The top folders the found files lie under.
inline constexpr const char* kTops[] = {"Users", "DCIM", "Documents", "Music", "Projects", "Downloads"};

inline NSFileList MakeFiles() {
  static const char* kExtensions[] = {"jpg",  "JPG",  "png",  "docx", "pdf", "txt", "mp4", "mov", "mp3", "zip",
                                      "heic", "xlsx", "html", "json", "cpp", "bin", "qqq", "",    "gz",  "wav"};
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

}  // namespace bench_files
