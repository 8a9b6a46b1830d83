/*
 * Collects found files and scan progress in memory and turns them into a record file. Open sets
 * the state, Post and AddFile change it under m_Mutex, and Flush copies it under that lock, then
 * writes with only m_WriteMutex held, so updates need not wait for the disk. Post arms at most one
 * delayed write at a time, known by a number in m_PendingFlush.
 */
#include "ScanRecordAutosave.h"

#include "MainQueue.h"
#include "ScanRecordReader.h"
#include "ScanRecordWriter.h"

#include <cstdio>
#include <vector>

std::shared_ptr<ScanRecordAutosave> ScanRecordAutosave::Create(Scheduler scheduler) {
  if (!scheduler)
    scheduler = [](std::function<void()> work, int delayMs) { PostToMainQueue(std::move(work), delayMs); };
  return std::shared_ptr<ScanRecordAutosave>(new ScanRecordAutosave(std::move(scheduler)));
}

void ScanRecordAutosave::Open(std::optional<std::string> path, scan_record::DiskInfo fresh, bool continueSaved) {
  scan_record::DiskInfo info = std::move(fresh);
  uint64_t saved = 0;
  if (path && continueSaved) {
    ScanRecordReader reader(*path);
    ScanRecordHeader header;
    if (reader.ReadHeader(header)) {
      // A readable record keeps its own "DiskInfo"; one without it gets the fresh one.
      if (header.DiskInfo) info = std::move(*header.DiskInfo);
      // Counts the entries; a read that does not reach the end sets the count back to 0, so none
      // are carried over, though the DiskInfo read above stays in use.
      if (reader.ReadEntries([&](const scan_record::Entry&, double) { return ++saved, true; }) !=
          ScanRecordReader::Result::done)
        saved = 0;
    }
  }
  // Waits for a write under way, so the path and count do not change beneath it.
  std::lock_guard write(m_WriteMutex);
  std::lock_guard lock(m_Mutex);
  m_Path = std::move(path);
  m_DiskInfo = std::move(info);
  m_SavedEntries = saved;
  m_Files.clear();
  ++m_Generation;
  m_PendingFlush = 0;
}

bool ScanRecordAutosave::isOpen() const {
  std::lock_guard lock(m_Mutex);
  return m_Generation != 0;
}

uint64_t ScanRecordAutosave::SavedEntries() const {
  std::lock_guard lock(m_Mutex);
  return m_SavedEntries;
}

void ScanRecordAutosave::Post(int64_t scanPoint, int64_t startPoint, int64_t endPoint) {
  uint64_t flush = 0;
  {
    std::lock_guard lock(m_Mutex);
    if (!m_DiskInfo) return;
    m_DiskInfo->ScanCurrentPost = std::to_string(scanPoint);
    m_DiskInfo->StartScanPoint = std::to_string(startPoint);
    m_DiskInfo->EndScanPoint = std::to_string(endPoint);
    // The write already armed will pick up the numbers just stored.
    if (m_PendingFlush != 0) return;
    // Numbers are not reused: if write 1 is armed, Flush clears it and the next Post arms 2, the
    // timer of 1 finds 2 and does nothing.
    flush = m_PendingFlush = ++m_FlushCounter;
  }
  // Held weakly, so a waiting timer does not keep the record alive.
  std::weak_ptr<ScanRecordAutosave> weak = weak_from_this();
  m_Scheduler(
      [weak, flush] {
        auto self = weak.lock();
        if (!self) return;
        {
          std::lock_guard lock(self->m_Mutex);
          if (self->m_PendingFlush != flush) return;  // written or reopened meanwhile
        }
        self->FlushInBackground();
      },
      kFlushDelayMs);
}

void ScanRecordAutosave::AddFile(const NSFileDataPtr& file) {
  // Only deep-scan and deleted files belong in the record.
  if (!file || (!file->DeepScanFile() && !file->DeletedFile())) return;
  std::lock_guard lock(m_Mutex);
  if (m_Generation != 0) m_Files.push_back(file);
}

bool ScanRecordAutosave::Flush() {
  std::lock_guard write(m_WriteMutex);
  std::string path;
  scan_record::DiskInfo info;
  uint64_t saved = 0;
  NSFileList files;
  {
    std::lock_guard lock(m_Mutex);
    // Cleared before the copy, so progress posted during the write arms another.
    m_PendingFlush = 0;
    if (!m_Path || m_Generation == 0) return false;
    path = *m_Path;
    info = m_DiskInfo.value_or(scan_record::DiskInfo{});
    saved = m_SavedEntries;
    files = m_Files;
  }
  ScanRecordWriter writer(path, info);
  if (saved > 0) {
    // The continued record's entries come first, read from the file this write replaces.
    uint64_t copied = 0;
    ScanRecordReader reader(path);
    ScanRecordHeader header;
    if (reader.ReadHeader(header))
      reader.ReadEntries([&](const scan_record::Entry& entry, double) {
        writer.Append(entry);
        // Stops at the count taken in Open: with 3 saved, the third entry returns false.
        return ++copied < saved;
      });
  }
  for (const NSFileDataPtr& file : files) writer.Append(*file);
  return writer.Finish();
}

ScanRecordAutosave::~ScanRecordAutosave() { WaitForWrite(); }

void ScanRecordAutosave::FlushInBackground() {
  std::lock_guard lock(m_WriterMutex);
  // Assigning to a thread still joinable would end the program. The new thread uses a plain
  // `this`, which the destructor's wait keeps valid.
  if (m_Writer.joinable()) m_Writer.join();
  m_Writer = std::thread([this] { Flush(); });
}

void ScanRecordAutosave::WaitForWrite() {
  std::lock_guard lock(m_WriterMutex);
  if (m_Writer.joinable()) m_Writer.join();
}

bool ScanRecordAutosave::isFlushPending() const {
  std::lock_guard lock(m_Mutex);
  return m_PendingFlush != 0;
}
