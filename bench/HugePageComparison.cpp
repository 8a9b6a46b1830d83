/*
 * Runs the benchmark's own executable again as child processes that differ in the allocator's
 * huge-page setting, and compares what they report. An environment variable marks a child: with it
 * CompareHugePageMalloc steps aside and ReportMeasure writes tagged lines to stdout, which is a
 * pipe to the parent. RunChild picks those lines out and passes the others on. The parent keeps
 * the lowest value of each measure per setting and prints the ratios.
 */
#include "HugePageComparison.h"

#include "MallocTunables.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

// Tells a child which run it is.
constexpr const char* kRunVariable = "MIRENDALE_BENCH_MALLOC_RUN";
// Starts a line of the form tag, name, tab, value, tab, unit. ReportMeasure writes it and RunChild
// reads it, so the two must change together.
constexpr const char* kMeasureTag = "measure\t";

struct Measure {
  std::string name;
  double value = 0;
  std::string unit;
};

// The tunables of this process with the huge-page setting replaced by `value`.
std::string TunablesSetTo(const char* value) {
  std::string kept;
  if (const char* current = std::getenv(kMallocTunablesVariable)) {
    std::stringstream entries(current);
    std::string entry;
    while (std::getline(entries, entry, ':')) {
      // Drops the old huge-page entry by its prefix, and empty entries too. With "a=1::b=2" set,
      // kept becomes "a=1:b=2:", ready for the new entry to be appended.
      if (entry.empty() || entry.rfind(kHugePageMalloc, 0) == 0) continue;
      kept += entry + ":";
    }
  }
  return kept + kHugePageMalloc + "=" + value;
}

// Runs this executable as the child `run` with the tunables given, passes its report on and
// returns its measures; false when it could not run or failed.
bool RunChild(char** argv, const char* run, const std::string& tunables, std::vector<Measure>& measures) {
  int output[2];
  if (::pipe(output) != 0) return false;
  std::vector<std::string> variables;
  // The inherited tunables are left out so that the variable does not appear twice. The check for
  // '=' keeps a variable whose longer name merely begins the same way.
  for (char** entry = environ; entry && *entry; ++entry)
    if (std::strncmp(*entry, kMallocTunablesVariable, std::strlen(kMallocTunablesVariable)) != 0 ||
        (*entry)[std::strlen(kMallocTunablesVariable)] != '=')
      variables.emplace_back(*entry);
  variables.push_back(std::string(kMallocTunablesVariable) + "=" + tunables);
  variables.push_back(std::string(kRunVariable) + "=" + run);
  std::vector<char*> envp;
  // Pointers are taken only once variables is complete: another push_back could move the strings
  // and leave them dangling.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  pid_t child = -1;
  // In the spawned process /proc/self/exe still names this executable, so the child runs the same
  // program with the same arguments.
  const int started = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  // The parent's write end is closed by now; while it stayed open, the reading loop below would
  // never see the end of the pipe.
  if (started != 0) {
    ::close(output[0]);
    return false;
  }
  std::printf("---- %s huge pages behind the allocator (%s=%s)\n", run, kMallocTunablesVariable, tunables.c_str());
  std::fflush(stdout);
  FILE* report = ::fdopen(output[0], "r");
  char* line = nullptr;
  size_t room = 0;
  // Read to the end before waiting for the child: a child blocked on a full pipe would never exit.
  while (::getline(&line, &room, report) > 0) {
    if (std::strncmp(line, kMeasureTag, std::strlen(kMeasureTag)) == 0) {
      std::istringstream fields(line + std::strlen(kMeasureTag));
      Measure measure;
      // The name runs up to the tab and may hold spaces; the unit is read as one word and may not.
      std::getline(fields, measure.name, '\t');
      fields >> measure.value >> measure.unit;
      measures.push_back(measure);
      continue;
    }
    std::fputs(line, stdout);
  }
  std::free(line);
  std::fclose(report);
  int status = 0;
  // Repeated when a signal interrupts the wait.
  while (::waitpid(child, &status, 0) < 0) {}
  // A child ended by a signal counts as failed, as does one with a nonzero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<int> CompareHugePageMalloc(char** argv) {
  if (std::getenv(kRunVariable)) return std::nullopt;
  // Without, with, with, without: a machine that grows busier or quieter during the run favours
  // neither; each measure keeps its best of the two runs.
  std::vector<Measure> runs[2];
  bool ran = true;
  for (const int setting : {0, 1, 1, 0}) {
    std::vector<Measure> measures;
    // RunChild stands before "&& ran" so that the remaining children still run after one has
    // failed.
    ran = RunChild(argv, setting ? "with" : "without", TunablesSetTo(setting ? "1" : "0"), measures) && ran;
    for (const Measure& measure : measures) {
      auto& kept = runs[setting];
      auto same = std::find_if(kept.begin(), kept.end(), [&](const Measure& m) { return m.name == measure.name; });
      if (same == kept.end())
        kept.push_back(measure);
      else
        same->value = std::min(same->value, measure.value);
    }
  }
  std::map<std::string, double> withValues;
  for (const Measure& measure : runs[1]) withValues[measure.name] = measure.value;
  std::printf(
      "---- huge pages behind the allocator, same run, best of two runs each: without (baseline) / with, ratio "
      "with/without\n");
  for (const Measure& measure : runs[0]) {
    const auto found = withValues.find(measure.name);
    // A measure that only one setting reported has nothing to be compared with and is left out.
    if (found == withValues.end()) continue;
    std::printf("%-40s %10.2f %s / %10.2f %s, ratio %.2f\n", measure.name.c_str(), measure.value, measure.unit.c_str(),
                found->second, measure.unit.c_str(), measure.value > 0 ? found->second / measure.value : 0.0);
  }
  return ran ? 0 : 1;
}

void ReportMeasure(const std::string& name, double value, const char* unit) {
  if (std::getenv(kRunVariable)) std::printf("%s%s\t%.6f\t%s\n", kMeasureTag, name.c_str(), value, unit);
}
