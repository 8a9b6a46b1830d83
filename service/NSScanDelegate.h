#pragma once
// How a file-system scanner or the deep-scan engine reports to the connection
// object that started it. Called on the scan thread.
//
// A deleted-file or formatted scan lends each record for the call only: the
// scanner fills the same record again for its next file, so a walk of a
// hundred thousand files does not allocate its texts a hundred thousand times.
// A delegate that keeps a record copies it (the service writes its text at
// once). Deep-scan records are passed by value: the reporter gives its record
// away (std::move) and the delegate keeps it.

#include <cstdint>
#include <optional>
#include <string>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"

class NSScanDelegate {
 public:
  virtual ~NSScanDelegate() = default;

  // One file found by a deleted-file or formatted scan.
  virtual void ScanDeleteFileData(const NSDeletedFileModel& record) = 0;
  // One file found by the deep scan.
  virtual void ScanDeepFileData(NSDeepScanFileModel record) = 0;
  // Work done out of work in all; the directory being walked, when there is one.
  virtual void ScanProgress(uint64_t scanPoint, uint64_t scanEndPoint, const std::optional<std::string>& scanPath) = 0;
  // The walk has ended (not sent after ScanFailure).
  virtual void ScanComplete() = 0;
  // The scan has ended with this failure text, or with none (nullopt) when it gave up without
  // saying why.
  virtual void ScanFailure(const std::optional<std::string>& failure) = 0;
};
