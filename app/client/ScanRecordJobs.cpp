/*
 * Carries a scan-record export or import through from start to end. Export describes the disk,
 * appends each found file to a writer and lets Finish decide the outcome. Import reads the header,
 * settles on one attached disk, then rebuilds each entry as a found file and sorts it into result
 * trees. The disk has to come first, since its root folder, device name and block size go into the
 * rebuilt files. A failure while entries are read clears the result, so no partial list gets out.
 */
#include "ScanRecordJobs.h"

#include "PickedFile.h"
#include "ScanRecordReader.h"
#include "ScanRecordWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr int64_t kProgressSteps = 1000;

// Passes progress on only when it has moved by a step of a thousandth, and at the end.
class ThrottledProgress {
 public:
  // Keeps a reference to the handler, which must outlive this object.
  ThrottledProgress(const ScanRecordProgress& handler, int64_t total) : m_Handler(handler), m_Total(total) {}
  void Report(int64_t done) {
    if (!m_Handler) return;
    // With 5000 files the step moves every fifth file: 4 * 1000 / 5000 is 0, 5 * 1000 / 5000 is 1.
    // A total of 0 counts as complete.
    const int64_t step = m_Total > 0 ? done * kProgressSteps / m_Total : kProgressSteps;
    // The end passes even when its step was already reported, so a handler may hear of it more
    // than once.
    if (step == m_LastStep && done != m_Total) return;
    m_LastStep = step;
    m_Handler(done, m_Total);
  }

 private:
  const ScanRecordProgress& m_Handler;
  int64_t m_Total;
  // No real step is -1, so the first report gets through even at step 0.
  int64_t m_LastStep = -1;
};

// The entry's numbers that say where a file lies and how large it is, read strictly before any is
// used: `bad` names the first that is missing (where `needed`) or malformed.
class StrictNumbers {
 public:
  explicit StrictNumbers(const scan_record::Entry& entry) : m_Entry(entry) {}
  // The returned number may be used only once Bad() is known to be empty: a refused one comes back
  // as 0 or, when over the inclusive `limit`, as it was read.
  uint64_t Unsigned(scan_record::EntryKey key, bool needed, uint64_t limit = UINT64_MAX) {
    if (!m_Entry.Has(key)) {
      if (needed) Refuse(key);
      return 0;
    }
    const std::optional<uint64_t> value = scan_record::StrictUnsignedOf(m_Entry.Text(key));
    if (!value || *value > limit) Refuse(key);
    return value.value_or(0);
  }
  int64_t Signed(scan_record::EntryKey key) {
    if (!m_Entry.Has(key)) return 0;
    const std::optional<int64_t> value = scan_record::StrictSignedOf(m_Entry.Text(key));
    if (!value) Refuse(key);
    return value.value_or(0);
  }
  const std::optional<scan_record::EntryKey>& Bad() const { return m_Bad; }

 private:
  void Refuse(scan_record::EntryKey key) {
    // The first refusal is kept, so the order in which the caller reads its numbers decides which
    // key is named.
    if (!m_Bad) m_Bad = key;
  }
  const scan_record::Entry& m_Entry;
  std::optional<scan_record::EntryKey> m_Bad;
};

}  // namespace

ScanRecordExportResult ExportScanRecord(const ScanRecordExportRequest& request, const std::atomic<bool>& stop,
                                        const ScanRecordProgress& progress, foundation::WriteFailure* failure) {
  // MakeDiskInfo takes the disk by reference, so a null one has to end here.
  if (!request.disk) return ScanRecordExportResult::failed;
  const scan_record::DiskInfo info = scan_record::MakeDiskInfo(*request.disk, request.scanMode, request.scanFileType,
                                                               request.scanPoint, request.startPoint, request.endPoint);
  // The user chose where it goes: written with the user's rights, it is the user's.
  ScanRecordWriter writer(request.path, info, {0644, false, foundation::DesktopFileUser()});
  const int64_t total = static_cast<int64_t>(request.files.size());
  ThrottledProgress throttle(progress, total);
  int64_t done = 0;
  for (const NSFileDataPtr& file : request.files) {
    if (stop.load()) return ScanRecordExportResult::stopped;  // the dropped writer leaves no file
    // A null pointer in the list is not written but still counted below, so that `done` reaches
    // `total`.
    if (file) writer.Append(*file);
    throttle.Report(++done);
  }
  // The results of the single appends are not looked at in the loop; this call gives the verdict
  // on the whole record.
  if (writer.Finish()) return ScanRecordExportResult::saved;
  const foundation::WriteFailure& why = writer.Failure();
  std::fprintf(stderr, "【日志】[扫描记录] 保存失败 (%s): %s: %s\n", why.step, std::strerror(why.error),
               request.path.c_str());
  // Copied, because `why` refers into the writer, which is gone after the return.
  if (failure) *failure = why;
  return ScanRecordExportResult::failed;
}

// Reads all the numbers of an entry first and asks once, through `refused`, whether one was bad.
// An unknown type also gives nullptr but leaves `malformed` untouched, which is how
// ImportScanRecord tells an entry to skip from a record to reject.
NSFileDataPtr FileOfEntry(const scan_record::Entry& entry, int64_t scanMode, scan_record::BlockSizeRule rule,
                          const NSDiskModel& disk, int64_t international,
                          std::optional<scan_record::EntryKey>* malformed) {
  using scan_record::EntryKey;
  const std::string& type = entry.Text(EntryKey::Type);
  StrictNumbers numbers(entry);
  const auto refused = [&] {
    if (!numbers.Bad()) return false;
    if (malformed) *malformed = numbers.Bad();
    return true;
  };
  if (type == scan_record::kDeepScanFile) {
    auto record = std::make_shared<NSDeepScanFileModel>();
    // These three must be present: 0 is a valid base or offset, so a missing one could not be told
    // from a real position.
    record->Base = numbers.Unsigned(EntryKey::Base, true);
    record->Offset = numbers.Unsigned(EntryKey::Offset, true);
    record->FileSize = numbers.Unsigned(EntryKey::FileSize, true);
    // The block sizes an older record lacks follow from the rule; stored ones must be numbers.
    numbers.Unsigned(EntryKey::ScanBlock, false, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    // Called for the check alone, its result dropped. BlockSizesOf reads the same texts again with
    // the lenient parsers, which would turn garbage into 0 or a clamped value without a word.
    numbers.Unsigned(EntryKey::ReadBlockSize, false);
    if (refused()) return nullptr;
    record->Extname = entry.Text(EntryKey::Extname);
    record->VolumeName = disk.DAMediaBSDName().toStdString();
    const scan_record::BlockSizes sizes = scan_record::BlockSizesOf(entry, rule, disk.DAMediaBlockSize().value_or(0));
    record->ScanBlockSize = sizes.ScanBlockSize;
    record->ReadBlockSize = sizes.ReadBlockSize;
    // The folder is chosen by extension, so Extname has to be set before this call.
    NSFileDataPtr file = NSFileData::CreateDeep(record, NSFileData::DeepFolderPath(international, record->Extname));
    if (entry.Has(EntryKey::FileName)) file->setFileName(entry.Text(EntryKey::FileName));
    return file;
  }
  if (type == scan_record::kDeletedFile) {
    auto record = std::make_shared<NSDeletedFileModel>();
    record->FileName = entry.Text(EntryKey::FileName);
    record->Path = entry.Text(EntryKey::Path);
    record->WriteTime = entry.Text(EntryKey::WriteTime);
    record->FileSize = numbers.Unsigned(EntryKey::FileSize, true);
    record->StartCluster = numbers.Unsigned(EntryKey::StartCluster, false);
    record->PerRecoverSuccess = numbers.Signed(EntryKey::PerRecoverSuccess);
    // The newer key wins when both are present, and only the chosen one is checked.
    const EntryKey number = entry.Has(EntryKey::FileRecord) ? EntryKey::FileRecord : EntryKey::strFileRecord;
    record->FileRecord = numbers.Unsigned(number, false);
    if (refused()) return nullptr;
    record->DeleteMark = scan_record::BoolOf(entry.Text(EntryKey::DeleteMark));
    // ScanModeOf gives 2 for any recovery type it does not know, so deleted files of such a record
    // are created as a formatted scan's.
    return scanMode == 2 ? NSFileData::CreateForm(std::move(record)) : NSFileData::CreateDelete(std::move(record));
  }
  return nullptr;
}

ScanRecordImportResult ImportScanRecord(const std::string& path, const ScanRecordImportEnvironment& environment,
                                        const std::atomic<bool>& stop, ScanRecordImport& result,
                                        const ScanRecordProgress& progress) {
  using scan_record::NumberOf;
  using scan_record::UnsignedNumberOf;
  // Cleared before the first return, so a reused object carries nothing over from an earlier
  // import.
  result = {};
  // Read through the descriptor opened here: the file checked is the file read.
  const foundation::PickedFile picked(path, environment.readAs);
  if (picked.notRegularFile()) return ScanRecordImportResult::notARegularFile;
  if (!picked.ok()) {
    result.openError = picked.error();
    return ScanRecordImportResult::notOpened;
  }
  ScanRecordReader reader(picked.path());
  ScanRecordHeader header;
  const bool readable = reader.ReadHeader(header);
  // Asked before the disk is looked for, so a newer record is reported as such and not as a
  // missing disk.
  if (readable && scan_record::IsNewerVersion(header.Version)) return ScanRecordImportResult::newerVersion;
  if (!readable || !header.DiskInfo || !environment.searchDisk) return ScanRecordImportResult::diskNotFound;
  const scan_record::DiskInfo& info = *header.DiskInfo;
  const std::vector<NSDiskModelPtr> matches = environment.searchDisk(info.MediaName, info.VolumeKind.value_or(""),
                                                                     UnsignedNumberOf(info.getGBSizeFormatString));
  if (matches.empty()) return ScanRecordImportResult::diskNotFound;
  NSDiskModelPtr disk = matches.front();
  if (matches.size() > 1) {
    disk = environment.chooseDisk ? environment.chooseDisk(matches) : nullptr;
    // The choice may have taken a while, so a stop made meanwhile is honoured before the answer is
    // looked at.
    if (stop.load()) return ScanRecordImportResult::stopped;
    // A disk that was not among those offered counts as no choice.
    if (!disk || std::find(matches.begin(), matches.end(), disk) == matches.end())
      return ScanRecordImportResult::cancelled;
  }
  switch (disk->ReadState()) {
    case DiskReadStateReadable:
      break;
    case DiskReadStateNeedsKext:
      // Asked only for a disk that needs it, since the question itself may load the extension.
      if (!environment.kextUsable || !environment.kextUsable()) return ScanRecordImportResult::needsKext;
      break;
    default:
      return ScanRecordImportResult::diskUnreadable;
  }
  result.disk = disk;
  result.scanPoint = NumberOf(info.ScanCurrentPost.value_or(""));
  result.startPoint = NumberOf(info.StartScanPoint.value_or(""));
  result.endPoint = NumberOf(info.EndScanPoint.value_or(""));
  result.scanFileType = info.ScanFileType;
  // Must be set before ReadEntries runs, as the callback below passes it to FileOfEntry.
  result.scanMode = scan_record::ScanModeOf(info.RecoveryType);

  const scan_record::BlockSizeRule rule = scan_record::BlockSizeRuleOf(header.Version, info.Version);
  const std::string rootDir = disk->GetRootDir().toStdString();
  NSResultTrees trees;
  ThrottledProgress throttle(progress, kProgressSteps);
  std::optional<scan_record::EntryKey> malformed;
  uint64_t malformedLine = 0;
  // Returning false ends the reading, both for a stop and for a malformed entry; the variables
  // captured by reference carry the reason out to the checks below.
  const ScanRecordReader::Result read = reader.ReadEntries([&](const scan_record::Entry& entry, double fractionRead) {
    if (stop.load()) return false;
    NSFileDataPtr file = FileOfEntry(entry, result.scanMode, rule, *disk, environment.international, &malformed);
    if (malformed) {
      // Nothing is taken from a record with a number that cannot be trusted.
      malformedLine = entry.Line();
      return false;
    }
    // Null here means an entry of unknown type, which is skipped while the import goes on.
    if (file) trees.File(file, rootDir);
    // The fraction becomes thousandths, 0.25 giving 250, and is capped so that it cannot pass the
    // total.
    throttle.Report(std::min<int64_t>(kProgressSteps, static_cast<int64_t>(fractionRead * kProgressSteps)));
    return true;
  });
  // Tested before `read`, because the callback ended the reading itself and only `malformed` tells
  // this case from a user's stop.
  if (malformed) {
    result = {};
    result.malformedField = scan_record::KeyName(*malformed);
    result.malformedLine = malformedLine;
    return ScanRecordImportResult::malformed;
  }
  // `stop` is asked once more, as it may have been set after the last entry was handled.
  if (read == ScanRecordReader::Result::stopped || stop.load()) {
    result = {};
    return ScanRecordImportResult::stopped;
  }
  if (read == ScanRecordReader::Result::unreadable) {
    result = {};
    return ScanRecordImportResult::diskNotFound;
  }
  throttle.Report(kProgressSteps);
  // The lists are taken from the trees only now, once the whole record has been read without a
  // refusal or a stop.
  result.files = trees.AllScanFileList();
  result.typeList = trees.TypeList();
  result.pathList = trees.PathList();
  result.timeList = trees.TimeList();
  return ScanRecordImportResult::imported;
}
