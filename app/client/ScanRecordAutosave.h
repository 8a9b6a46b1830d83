#pragma once
// Keeps the record of a running deep scan and writes it into the scan-record folder: about a
// minute after a progress report finds no write pending, and at every end of the scan. The record
// saved for the disk is continued when the scan resumes it (its entries stay first and the new
// files follow); any other scan's record replaces it, never merges into it.
//
// Only the found files are held (shared with the result trees), never their entries: a write
// streams the saved entries from the file in place, then the new files, into a side file that
// replaces it. Updates come from the reply thread, writes from any thread; one lock keeps them
// apart, and writes run one at a time.

#include "NSFileData.h"
#include "ScanRecordFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class ScanRecordAutosave : public std::enable_shared_from_this<ScanRecordAutosave> {
 public:
  static constexpr int kFlushDelayMs = 60000;
  // Runs the work after the delay (the main queue by default).
  using Scheduler = std::function<void(std::function<void()> work, int delayMs)>;

  static std::shared_ptr<ScanRecordAutosave> Create(Scheduler scheduler = {});

  // Opens the record at `path` (none: kept in memory only, never written). With `continueSaved`
  // a readable record there is continued with its own "DiskInfo"; otherwise `fresh` starts a new
  // one, which replaces the file there at its first write.
  void Open(std::optional<std::string> path, scan_record::DiskInfo fresh, bool continueSaved);
  bool isOpen() const;
  // Entries of the saved record that was continued; 0 for a new one.
  uint64_t SavedEntries() const;
  // The latest progress: bytes scanned after the first byte, the first byte and the range's
  // end byte (0: the end of the disk), as a resumed scan is started with them. Arms a write.
  void Post(int64_t scanPoint, int64_t startPoint, int64_t endPoint);
  void AddFile(const NSFileDataPtr& file);
  ~ScanRecordAutosave();
  // Writes the record now and drops a pending write; false when nothing could be written.
  bool Flush();
  // The same on the record's own thread, after the write before it; returns at once.
  void FlushInBackground();
  // Returns once the background write has ended.
  void WaitForWrite();
  bool isFlushPending() const;

 private:
  explicit ScanRecordAutosave(Scheduler scheduler) : m_Scheduler(std::move(scheduler)) {}

  Scheduler m_Scheduler;
  std::mutex m_WriterMutex;  // guards m_Writer
  std::thread m_Writer;      // never owns the record, so it is never its last owner
  std::mutex m_WriteMutex;   // one write at a time; taken before m_Mutex
  mutable std::mutex m_Mutex;
  std::optional<std::string> m_Path;
  std::optional<scan_record::DiskInfo> m_DiskInfo;  // none until a record is opened
  // Entries of the record this one continues, at the head of the file in place.
  uint64_t m_SavedEntries = 0;
  NSFileList m_Files;
  uint64_t m_Generation = 0;  // the record opened; a write armed for an older one is dropped
  uint64_t m_PendingFlush = 0;
  uint64_t m_FlushCounter = 0;
};
