/*
 * Runs the journal scan of an HFS+ volume and passes its results to the delegate. The scan opens
 * the volume, loads the journal, then walks it twice through one callback object, live
 * transactions before expired ones. The callback turns byte counts into a percentage and file
 * records into narrow-string models. The APFS scanner at the end only opens its device and closes
 * it on destruction.
 */
#include "ScanHFS.h"

#include <unistd.h>

#include "NSDeletedFileModel.h"
#include "NSScanDelegate.h"
#include "RawDevice.h"
#include "ServiceLog.h"
#include "WideText.h"

namespace {
// The fallback conversion is evaluated on each call, even when w2a succeeds, because value_or
// takes a finished value.
std::string Narrow(const std::u32string& wide) { return w2a(wide).value_or(getStringFromWChar(wide)); }
}  // namespace

void ScanHFS::scan(const std::string& bsdName, const std::string&, const std::string&) {
  ResetCounters();
  CHFSPlusVolume volume;
  if (volume.OpenVolume(bsdName)) {
    FileRecordCount = volume.m_VolumeHeader.fileCount;
    if (!volume.ReadJournalInfo()) {
      ServiceLog("【日志】[异常] hfs误删除扫描异常 disk - %s", bsdName.c_str());
    } else if (volume.ReadJournal()) {
      CScanJournalCallback callback(*this, volume.GetJournalTotalBytes(), 2, 1);
      volume.ReplayJournal(callback);
      // Without this step the second pass would report progress from 0 again instead of from 50.
      callback.SetPass(2);
      volume.ScanExpiredJournal(callback);
      volume.CloseJournal();
    }
  }
  volume.CloseVolume();
  // Sent on every path, also when the volume did not open or has no journal, so the delegate is
  // not left waiting.
  if (delegate) delegate->ScanComplete();
}

bool ScanHFS::formattedScan(const std::string&, const std::string&) { return false; }

void ScanHFS::setProgress(uint64_t progress, uint64_t total, const std::string& currentDir) {
  if (delegate) delegate->ScanProgress(progress, total, currentDir);
}

void CScanJournalCallback::ScanCompleteBytes(uint64_t bytes) {
  // Integer division: two passes get 50 points each, three would get 33 and end at 99.
  const uint32_t share = 100 / (m_Passes == 0 ? 1 : m_Passes);
  const float part = m_Total == 0 ? 0.0f : static_cast<float>(bytes) * share / static_cast<float>(m_Total);
  // Passes count from 1; a pass of 0 would wrap the subtraction. With 500 of 1000 bytes in pass 2
  // of 2 the result is 25 + 50 = 75.
  const uint64_t progress = static_cast<uint64_t>(part) + uint64_t{share} * (m_Pass - 1);
  m_Scanner.setProgress(progress, 100, "正在扫描日志...");
}

void CScanJournalCallback::Find(uint32_t fileID, const std::u32string& folderPath, const std::u32string& name,
                                const std::u32string& time, uint64_t size, const HFSPlusForkData&) {
  // With no delegate the file is not counted either, so FindFileCount matches the records handed
  // over.
  if (!m_Scanner.delegate) return;
  NSDeletedFileModel record;
  record.FileName = Narrow(name);
  record.Path = Narrow(folderPath);
  record.WriteTime = Narrow(time);
  record.FileSize = size;
  record.FileRecord = fileID;
  ++m_Scanner.FindFileCount;
  m_Scanner.delegate->ScanDeleteFileData(std::move(record));
}

void CScanJournalCallback::Abort() {
  if (m_Scanner.delegate) m_Scanner.delegate->ScanFailure(std::nullopt);
}

void ScanAPFS::scan(const std::string& bsdName, const std::string&, const std::string&) { OpenVolume(bsdName); }

bool ScanAPFS::OpenVolume(const std::string& bsdName) {
  // A second open is refused, since overwriting m_fd would leak the descriptor it holds.
  if (m_fd >= 0) return false;
  m_fd = OpenDeviceByName(bsdName);
  return m_fd >= 0;
}

ScanAPFS::~ScanAPFS() {
  if (m_fd >= 0) ::close(m_fd);
}
