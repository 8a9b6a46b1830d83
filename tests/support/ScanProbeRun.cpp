/*
 * Runs the scanprobe tool as a child with an environment of its own and splits what it prints into
 * record lines and a closing line. A caller makes one run, then hands its output to the record
 * readers, or its closing line to the save parser; neither starts anything again. The two readers
 * differ only in the record type, and both rely on the split having already taken the closing line
 * away. The scratch folder keeps each run's runtime files apart and clears them afterwards.
 */
#include "ScanProbeRun.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Task.h"

extern char** environ;

namespace {

// This process's environment with the scan service's three folders set as given.
std::vector<std::string> ProbeEnvironment(const std::string& deviceDir, const std::string& runtimeDir) {
  const std::vector<std::pair<std::string, std::string>> ours = {
      {"MIRENDALE_DEVICE_DIR", deviceDir},
      {"MIRENDALE_LIBEXEC_DIR", std::string(MIRENDALE_BUILD_DIR) + "/libexec"},
      {"MIRENDALE_RUNTIME_DIR", runtimeDir},
  };
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    // The "=" belongs to the match, so a variable whose name only begins like one of ours is kept.
    // Inherited entries of the same names are dropped, as the child would otherwise get two values
    // for one name.
    for (const auto& [name, value] : ours) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : ours) environment.push_back(name + "=" + value);
  return environment;
}

std::optional<uint64_t> ParseCount(const std::string& text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be digits: "12x" stops at the x, and a sign, a space or a number past 64
  // bits is refused as well.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

ScanProbeOutput RunScanProbe(const std::vector<std::string>& arguments, const std::string& deviceDir) {
  ScanProbeOutput output;
  // Outlives the child: it is removed on return, after RunTask has come back.
  ScratchFolder runtime;
  std::vector<std::string> argv = {std::string(MIRENDALE_BUILD_DIR) + "/tests/scanprobe", "--interval", "0.02"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  foundation::TaskOptions options;
  options.timeout = std::chrono::seconds(120);
  options.environment = ProbeEnvironment(deviceDir, runtime.path());
  const foundation::TaskResult result = foundation::RunTask(argv, options);
  output.started = result.started;
  output.timedOut = result.timedOut;
  output.exitStatus = result.exitStatus;
  // A child that did not start has written nothing, so the task's own error takes that place.
  output.standardError = result.started ? result.standardError : result.error;

  std::istringstream lines(result.standardOutput);
  std::string line;
  while (std::getline(lines, line)) output.lines.push_back(line);
  // With no output both stay empty; with a single line, `lines` ends empty and `lastLine` holds
  // it.
  if (!output.lines.empty()) {
    output.lastLine = output.lines.back();
    output.lines.pop_back();
  }
  return output;
}

std::vector<NSDeletedFileModel> DeletedRecords(const ScanProbeOutput& output) {
  std::vector<NSDeletedFileModel> records;
  for (const std::string& line : output.lines) records.push_back(NSDeletedFileModel::JsonToObj(line));
  return records;
}

std::vector<NSDeepScanFileModel> DeepRecords(const ScanProbeOutput& output) {
  std::vector<NSDeepScanFileModel> records;
  for (const std::string& line : output.lines) records.push_back(NSDeepScanFileModel::JsonToObj(line));
  return records;
}

std::optional<ScanProbeSave> ParseSaveLine(const std::string& line) {
  const std::string prefix = "save: total=";
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  // Each search starts where the one before matched, so the fields must come in this order; a miss
  // is passed along as npos, and one check at the end covers all three. For "save: total=10 done=4
  // finished=0 failure=" the positions are 14, 21 and 32, giving "10", "4", "0" and an empty
  // failure.
  const size_t doneAt = line.find(" done=", prefix.size());
  const size_t finishedAt = doneAt == std::string::npos ? doneAt : line.find(" finished=", doneAt);
  const size_t failureAt = finishedAt == std::string::npos ? finishedAt : line.find(" failure=", finishedAt);
  if (failureAt == std::string::npos) return std::nullopt;
  const auto total = ParseCount(line.substr(prefix.size(), doneAt - prefix.size()));
  const auto done = ParseCount(line.substr(doneAt + 6, finishedAt - doneAt - 6));
  const std::string finished = line.substr(finishedAt + 10, failureAt - finishedAt - 10);
  if (!total || !done || (finished != "0" && finished != "1")) return std::nullopt;
  // The failure text is the rest of the line, so it may hold spaces.
  return ScanProbeSave{*total, *done, finished == "1", line.substr(failureAt + 9)};
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that did not open equals the end iterator at once, which gives the empty result.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/mirendale-e2e-XXXXXX";
  // mkdtemp writes the name it chose over the X's; on failure the path stays empty, and the
  // destructor then has nothing to remove.
  if (::mkdtemp(pattern) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}
