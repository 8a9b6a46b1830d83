#pragma once
// Runs a benchmark four times in the same run, each time in a child process of its own: twice
// without huge pages behind the allocator (the baseline) and twice with them, as the programs
// run (MallocTunables.h). Each child's report is passed on; the best of each measure the
// children report is then printed, without and with side by side, with their ratio.
//
// A benchmark's main() begins with
//   if (std::optional<int> code = CompareHugePageMalloc(argv)) return *code;
// and its run reports what it measured with ReportMeasure.

#include <optional>
#include <string>

// In the parent: runs both children, prints, and returns the exit code. In a child: nullopt.
std::optional<int> CompareHugePageMalloc(char** argv);

// A child's measure, lower is better (printed for the parent; nothing when run alone).
void ReportMeasure(const std::string& name, double value, const char* unit);
