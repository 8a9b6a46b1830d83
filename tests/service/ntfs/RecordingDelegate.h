/*
 * Stores copies of the files, progress steps and completions a scan reports, so that a test can
 * check them afterwards.
 */
#pragma once
// An NSScanDelegate that keeps everything a scan reports.

#include <optional>
#include <string>
#include <vector>

#include "NSScanDelegate.h"

class RecordingDelegate : public NSScanDelegate {
 public:
  struct Progress {
    uint64_t done, total;
  };
  std::vector<NSDeletedFileModel> files;
  std::vector<Progress> progress;
  int completions = 0;
  std::optional<std::string> failure;

  void ScanDeleteFileData(const NSDeletedFileModel& record) override { files.push_back(record); }
  void ScanDeepFileData(NSDeepScanFileModel) override {}
  void ScanProgress(uint64_t done, uint64_t total, const std::optional<std::string>&) override {
    progress.push_back({done, total});
  }
  void ScanComplete() override { ++completions; }
  // A failure without text becomes "", so an empty optional means that no failure came.
  void ScanFailure(const std::optional<std::string>& text) override { failure = text.value_or(""); }

  // Returns the first match, or null. The pointer leads into `files` and may dangle once another
  // file is added.
  const NSDeletedFileModel* Find(const std::string& name, const std::string& path) const {
    for (const auto& f : files)
      if (f.FileName == name && f.Path == path) return &f;
    return nullptr;
  }
};
