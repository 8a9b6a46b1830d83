#pragma once
// The two jobs of the scan-record window, without the window: writing the current scan as a
// record (export) and rebuilding a scan's found files and trees from a record (import). Each runs
// on the caller's thread (the window's own thread), checks `stop` before every file and reports
// its progress through a handler at most about a thousand times in all, however many files.

#include "AtomicFile.h"
#include "NSDiskModel.h"
#include "NSResultTrees.h"
#include "ScanRecordFormat.h"
#include "UserFileRights.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// (done, total): files written of the list (export), or thousandths of the record read (import).
using ScanRecordProgress = std::function<void(int64_t done, int64_t total)>;

// ---- export

struct ScanRecordExportRequest {
  NSFileList files;  // a snapshot of the scan's full list, taken by the caller under its lock
  NSDiskModelPtr disk;
  int64_t scanMode = 0;
  std::string path;
  int64_t scanPoint = 0;
  int64_t startPoint = 0;
  int64_t endPoint = 0;
  std::vector<std::string> scanFileType;
};

enum class ScanRecordExportResult { saved, stopped, failed };

// Writes the record; on `stopped` or `failed` nothing at the path has changed. A failure is logged
// with its reason, which goes to `failure` when given.
ScanRecordExportResult ExportScanRecord(const ScanRecordExportRequest& request, const std::atomic<bool>& stop,
                                        const ScanRecordProgress& progress = {},
                                        foundation::WriteFailure* failure = nullptr);

// ---- import

// What an import hands to the main window.
struct ScanRecordImport {
  NSFileList files;
  NSResultTrees::TypeRoots typeList;
  NSResultTrees::PathRoots pathList;
  NSResultTrees::TimeRoots timeList;
  std::vector<std::string> scanFileType;
  int64_t scanMode = 0;
  NSDiskModelPtr disk;
  int64_t scanPoint = 0;
  int64_t startPoint = 0;
  int64_t endPoint = 0;
  int openError = 0;  // why the record could not be opened (errno), with ScanRecordImportResult::notOpened
  // A malformed record: the key of the first entry number missing or malformed, and where the
  // entry stands (Entry::Line).
  std::string malformedField;
  uint64_t malformedLine = 0;
};

enum class ScanRecordImportResult {
  imported,
  newerVersion,    // written by a newer program
  diskNotFound,    // no such disk attached, or the file is no readable record
  needsKext,       // the disk can be read only through the kernel extension, which cannot be used
  diskUnreadable,  // the disk cannot be read otherwise
  stopped,
  cancelled,        // several disks matched and none was chosen
  notARegularFile,  // the path names a FIFO, a device, a socket or a folder: refused unopened
  notOpened,        // the record could not be opened (ScanRecordImport::openError says why)
  malformed         // an entry's number is missing or no decimal number in range: nothing is taken
};

struct ScanRecordImportEnvironment {
  // Every attached disk of this name, kind (any when empty) and byte size.
  std::function<std::vector<NSDiskModelPtr>(const std::string& name, const std::string& kind, uint64_t size)>
      searchDisk;
  // Asked on the import's thread only when more than one disk matches: one of them, or null to
  // cancel. Without it such an import is cancelled: a record is never read onto a guessed disk.
  std::function<NSDiskModelPtr(const std::vector<NSDiskModelPtr>& disks)> chooseDisk;
  // Whether reads through the kernel extension can be used now (loads it when allowed).
  std::function<bool()> kextUsable;
  int64_t international = 0;  // edition flag: the folder name of carved files
  // Whose rights the record is opened with: the user's a root run acts for where that user
  // picked it; none (the run's own) for the run's own records.
  std::optional<foundation::FileUser> readAs;
};

ScanRecordImportResult ImportScanRecord(const std::string& path, const ScanRecordImportEnvironment& environment,
                                        const std::atomic<bool>& stop, ScanRecordImport& result,
                                        const ScanRecordProgress& progress = {});

// The found file of one entry, or nullptr for an entry of an unknown type or one whose numbers
// do not pass the strict rules (StrictUnsignedOf: a carved file's base, offset or size, or a
// deleted file's size, missing; any number malformed), `malformed` then naming the key.
// `scanMode` tells a formatted scan's files (2) from a deleted-file scan's; carved files take the
// disk's name and the folder of their extension.
NSFileDataPtr FileOfEntry(const scan_record::Entry& entry, int64_t scanMode, scan_record::BlockSizeRule rule,
                          const NSDiskModel& disk, int64_t international,
                          std::optional<scan_record::EntryKey>* malformed = nullptr);
