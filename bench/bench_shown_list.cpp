// Runs each stage of the shown list (search, size filter, time filter, every sort order) over
// 1,000,000 found files and prints its wall and processor time, against a baseline of copying the
// same list in the same run. The figure to watch: every stage well under half a second of wall
// time (sorts split their work among a few threads, so their processor time may exceed it).
#include "BenchFoundFiles.h"
#include "NSShownListFilter.h"

#include <functional>

#include <time.h>

using namespace bench_files;

namespace {

// CPU seconds of the process, every thread a sort runs on included: a busy machine stretches
// wall time, hardly the work itself.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Time(const std::function<size_t()>& stage, size_t& kept, double& cpu) {
  const double cpuStart = CpuSeconds();
  auto start = Clock::now();
  kept = stage();
  cpu = CpuSeconds() - cpuStart;
  return Seconds(start);
}

}  // namespace

int main() {
  NSFileList files = MakeFiles();
  // Times spread over the last 200 days, so every time code keeps part of the list.
  const int64_t now = 1700000000;
  for (size_t i = 0; i < files.size(); ++i)
    files[i]->setFileTime(static_cast<double>(now - (i * 17) % 17280000) * 1000.0);

  size_t kept = 0;
  double baselineCpu = 0;
  const double baseline = Time([&] { return NSFileList(files).size(); }, kept, baselineCpu);
  std::printf("files: %zu; baseline list copy: %.3f s (cpu %.3f s)\n", files.size(), baseline, baselineCpu);
  auto report = [&](const char* stage, const std::function<size_t()>& run) {
    double cpu = 0;
    const double seconds = Time(run, kept, cpu);
    std::printf("%-28s %.3f s (%.1f copies), cpu %.3f s (%.1f copies)  (%zu kept)\n", stage, seconds,
                baseline > 0 ? seconds / baseline : 0.0, cpu, baselineCpu > 0 ? cpu / baselineCpu : 0.0, kept);
  };
  report("search \"_12\"", [&] { return SearchFile(files, "_12").size(); });
  report("search \"/d3/\" (folders)", [&] { return SearchFile(files, "/d3/").size(); });
  for (int code = 2; code <= 9; code += 7)
    report(("size code " + std::to_string(code)).c_str(), [&] { return FilterSize(files, code).size(); });
  for (int code : {1, 5, 8})
    report(("time code " + std::to_string(code)).c_str(), [&] { return FilterTime(files, code, now).size(); });
  for (int code = 1; code <= 10; ++code)
    report(("sort code " + std::to_string(code)).c_str(), [&] { return Sort(files, code).size(); });
  NSShownListCodes all{"file_", 3, 6, 1};
  report("all four stages", [&] { return FilterShownList(files, all, now).size(); });
  return 0;
}
