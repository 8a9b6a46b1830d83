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
#include <vector>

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

using RecordList = std::vector<std::shared_ptr<const NSDeletedFileModel>>;

// The service's records of `count` found files of a realistic mix.
inline RecordList MakeRecords(int count = kFiles) {
  static const char* kExtensions[] = {"jpg",  "JPG",  "png",  "docx", "pdf", "txt", "mp4", "mov", "mp3", "zip",
                                      "heic", "xlsx", "html", "json", "cpp", "bin", "qqq", "",    "gz",  "wav"};
  std::mt19937 random(42);
  RecordList records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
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
    records.push_back(std::move(record));
  }
  return records;
}

// The records of `count` files `depth` folders deep: one chain of folders that ends in 20
// sibling folders holding the files.
inline RecordList MakeDeepRecords(int count, int depth) {
  std::string chain;
  for (int level = 1; level < depth; ++level) chain += "/d" + std::to_string(level % 10);
  RecordList records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto record = std::make_shared<NSDeletedFileModel>();
    record->FileName = "file_" + std::to_string(i) + ".jpg";
    record->Path = chain + "/leaf" + std::to_string(i % 20);
    record->Path.shrink_to_fit();  // as a record parsed from its text holds it
    record->WriteTime = "2024-05-06 07:08:09";
    record->FileSize = 4096;
    records.push_back(std::move(record));
  }
  return records;
}

inline NSFileList FilesOf(const RecordList& records) {
  NSFileList files;
  files.reserve(records.size());
  for (const auto& record : records) files.push_back(NSFileData::CreateDelete(record));
  return files;
}

inline NSFileList MakeFiles() { return FilesOf(MakeRecords()); }

}  // namespace bench_files
