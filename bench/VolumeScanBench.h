#pragma once
// The volume-scan figures of one file system, measured side by side in one run: the scan in
// process against a plain read of the volume's metadata areas, and the same scan through the
// real service at the application's poll period against the scan in process; and the
// application's intake of the same records through the service against a client that only counts
// them in the batch texts. Each figure is the best of a few rounds, so a busy machine disturbs it
// little.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "ApplicationIntake.h"
#include "ServiceScanClient.h"

struct VolumeScanBench {
  const char* fileSystem;  // for the printed line
  std::string deviceDir;
  std::string bsdName;
  std::string rootDir;
  std::string kind;
  std::string volumeType;
  std::function<void()> readMetadata;                     // the baseline
  std::function<uint64_t(bool formatted)> scanInProcess;  // answers the records reported
};

inline constexpr auto kApplicationPollPeriod = std::chrono::milliseconds(200);

// The resident memory a stretch of work adds at its peak: freed heap is given back and the
// kernel's high-water mark reset when it starts.
class PeakMemory {
 public:
  PeakMemory() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    startKiB_ = StatusKiB("VmRSS:");
  }
  double AddedMiB() const { return static_cast<double>(StatusKiB("VmHWM:") - startKiB_) / 1024.0; }

 private:
  static long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return 0;
  }
  long startKiB_ = 0;
};

inline void RunVolumeScanBench(benchmark::State& state, const VolumeScanBench& bench, bool formatted, int rounds = 5) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  ServiceScanClient service(bench.deviceDir);
  double read = std::numeric_limits<double>::max();
  double inProcess = read;
  double throughService = read;
  double intake = read;
  double application = read;
  double countingMiB = 0, intakeMiB = 0, applicationMiB = 0;  // the largest of the rounds
  uint64_t records = 0;
  ServiceScanResult polled;
  ServiceScanResult takenIn;
  ServiceScanResult filed;
  const BatchIntake recordIntake = MakeRecordIntake();
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const auto t0 = Clock::now();
      bench.readMetadata();
      const auto t1 = Clock::now();
      records = bench.scanInProcess(formatted);
      const auto t2 = Clock::now();
      const PeakMemory counting;
      polled = service.DeleteScan(bench.bsdName, bench.rootDir, bench.kind, bench.volumeType, formatted,
                                  kApplicationPollPeriod);
      countingMiB = std::max(countingMiB, counting.AddedMiB());
      const PeakMemory taking;
      takenIn = service.DeleteScan(bench.bsdName, bench.rootDir, bench.kind, bench.volumeType, formatted,
                                   kApplicationPollPeriod, &recordIntake);
      intakeMiB = std::max(intakeMiB, taking.AddedMiB());
      const PeakMemory filing;
      filed = ApplicationVolumeScan(bench.bsdName, bench.rootDir, bench.kind, bench.volumeType, formatted);
      applicationMiB = std::max(applicationMiB, filing.AddedMiB());
      intake = std::min(intake, takenIn.seconds);
      application = std::min(application, filed.seconds);
      read = std::min(read, seconds(t1 - t0));
      inProcess = std::min(inProcess, seconds(t2 - t1));
      throughService = std::min(throughService, polled.seconds);
    }
    state.SetIterationTime(inProcess);
  }
  if (polled.failed || polled.records != records) state.SkipWithError("the service did not deliver every record");
  if (takenIn.failed || takenIn.records != records) state.SkipWithError("the intake did not take in every record");
  if (filed.failed || filed.records != records) state.SkipWithError("the application did not file every record");
  const char* scan = formatted ? "formatted" : "deleted-file";
  // The client learns the end at the first poll after it: what the service, the records and the
  // polling add is measured against that poll.
  const double period = seconds(kApplicationPollPeriod);
  const double firstPollAfter = std::ceil(inProcess / period) * period;
  std::printf(
      "%s %s scan, %llu files: in process %.1f ms = %.2f x the metadata read (%.1f ms); "
      "through the service at a %lld ms poll %.1f ms = %.2f x in process, %.2f x the first poll after the scan in "
      "process (%.0f ms)\n",
      bench.fileSystem, scan, static_cast<unsigned long long>(records), inProcess * 1000, inProcess / read, read * 1000,
      static_cast<long long>(kApplicationPollPeriod.count()), throughService * 1000, throughService / inProcess,
      throughService / firstPollAfter, firstPollAfter * 1000);
  // The counting client's time is what the service and the protocol need for these records.
  std::printf(
      "%s %s scan, intake of %llu records through the service: counting client %.1f ms; the application's "
      "intake up to the hand-off to filing %.1f ms = %.2f x the counting client; with filing into the list "
      "and trees %.1f ms = %.2f x the counting client\n",
      bench.fileSystem, scan, static_cast<unsigned long long>(records), throughService * 1000, intake * 1000,
      intake / throughService, application * 1000, application / throughService);
  std::printf(
      "%s %s scan, memory the client adds at its peak: counting %.1f MiB; intake up to the hand-off %.1f MiB; with "
      "filing %.1f MiB (the found files themselves and their trees)\n",
      bench.fileSystem, scan, countingMiB, intakeMiB, applicationMiB);
  state.counters["intake_per_counting"] = intake / throughService;
  state.counters["filed_per_counting"] = application / throughService;
  state.counters["intake_MiB"] = intakeMiB;
  state.counters["files"] = static_cast<double>(records);
  state.counters["read_ms"] = read * 1000;
  state.counters["scan_ms"] = inProcess * 1000;
  state.counters["service_ms"] = throughService * 1000;
  state.counters["scan_per_read"] = inProcess / read;
  state.counters["service_per_scan"] = throughService / inProcess;
  state.counters["service_per_first_poll"] = throughService / firstPollAfter;
}
