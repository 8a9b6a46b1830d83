#pragma once
#include "FixtureImages.h"
// An NSScanDelegate that keeps everything it is told, for scanner tests.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "NSScanDelegate.h"

class RecordingDelegate : public NSScanDelegate {
 public:
  void ScanDeleteFileData(const NSDeletedFileModel& record) override { records.push_back(record); }
  void ScanDeepFileData(NSDeepScanFileModel) override {}
  void ScanProgress(uint64_t done, uint64_t all, const std::optional<std::string>&) override {
    ++progressCalls;
    lastProgress = {done, all};
  }
  void ScanComplete() override { ++completions; }
  void ScanFailure(const std::optional<std::string>& failure) override { failures.push_back(failure.value_or("")); }

  // The record of a file by folder and name. A file without a long name is listed by its
  // 8.3 name (upper case; "_" for the first character once deleted).
  const NSDeletedFileModel* Find(const std::string& path, const std::string& name) const {
    for (const NSDeletedFileModel& r : records) {
      if (r.Path == path && NameMatches(r.FileName, name, r.DeleteMark)) return &r;
    }
    return nullptr;
  }
  static bool NameMatches(const std::string& found, const std::string& name, bool deleted) {
    return ReportedNameMatches(found, name, deleted);
  }

  std::vector<NSDeletedFileModel> records;
  std::vector<std::string> failures;
  int completions = 0;
  int progressCalls = 0;
  std::pair<uint64_t, uint64_t> lastProgress{0, 0};
};
