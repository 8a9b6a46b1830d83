#pragma once

// Runs the scanprobe tool (the command-line client of the scan service) as a child process and
// reads back what it printed: the record texts, one a line, and the closing state or save line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"

struct ScanProbeOutput {
  bool started = false;
  bool timedOut = false;
  int exitStatus = -1;
  std::vector<std::string> lines;  // every line but the last
  std::string lastLine;            // "state: complete ..." or "save: ..."
  std::string standardError;
};

// Runs <build>/tests/scanprobe with a short poll interval and `arguments`, with BSD names resolved
// in `deviceDir` and the service taken from <build>/libexec. Each run has a runtime folder of its
// own, so the service it starts (which ends with it) is never shared with another run.
ScanProbeOutput RunScanProbe(const std::vector<std::string>& arguments, const std::string& deviceDir);

// The record texts of a scan's output, read back into records.
std::vector<NSDeletedFileModel> DeletedRecords(const ScanProbeOutput& output);
std::vector<NSDeepScanFileModel> DeepRecords(const ScanProbeOutput& output);

// "save: total=<n> done=<n> finished=<0|1> failure=<text>"; nullopt for any other line.
struct ScanProbeSave {
  uint64_t total = 0;
  uint64_t done = 0;
  bool finished = false;
  std::string failure;
};
std::optional<ScanProbeSave> ParseSaveLine(const std::string& line);

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// A private folder under /tmp for the object's lifetime.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
