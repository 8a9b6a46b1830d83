#include "SovrenDiskScan.h"

#include "DeviceReadWatch.h"
#include "RawDevice.h"
#include "SaveOwner.h"

#include "ServiceLog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "FoundPictureJudge.h"
#include "NSKextManager.h"
#include "ResultBatch.h"
#include "ServiceLogFile.h"

namespace {

// While it waits, a scanner looks this often whether anyone is left to poll.
constexpr auto kAbandonedCheck = std::chrono::seconds(1);

size_t HeapBytes(const std::string& text) { return text.capacity() > 15 ? text.capacity() + 1 : 0; }

size_t RecordBytes(const NSDeletedFileModel& record) {
  return sizeof record + HeapBytes(record.FileName) + HeapBytes(record.Path) + HeapBytes(record.WriteTime);
}

size_t RecordBytes(const NSDeepScanFileModel& record) {
  return sizeof record + HeapBytes(record.Extname) + HeapBytes(record.VolumeName);
}

// The room a new batch starts with; it then grows by doubling.
constexpr size_t kFirstBatchBytes = size_t{64} << 10;

// The scan a scan thread reports for; 0 on every other thread.
thread_local uint64_t tScanOfThread = 0;

std::vector<std::string> SplitTypeList(const std::string& list) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (true) {
    const size_t comma = list.find(',', begin);
    parts.push_back(list.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
    if (comma == std::string::npos) return parts;
    begin = comma + 1;
  }
}

void LogLine(const std::string& line) { ServiceLog("%s", line.c_str()); }

// The engine takes 32-bit sizes: a value that does not fit is handed on as 0, which it refuses,
// never cut to the low bits (4294967808 is not 512).
int32_t BlockSizeArgument(int64_t bytes) { return bytes > 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0; }

// MIRENDALE_RECORD_BUDGET, a positive number of bytes, replaces the record budget: tests make it
// small to hold a scan back until the client polls. Anything else keeps `fallback`.
size_t RecordBudgetFromEnvironment(size_t fallback) {
  const char* text = std::getenv("MIRENDALE_RECORD_BUDGET");
  if (text == nullptr || *text < '0' || *text > '9') return fallback;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value == 0 || value > SIZE_MAX) return fallback;
  return static_cast<size_t>(value);
}

}  // namespace

SovrenDiskScanParts SovrenDiskScanParts::BuiltIn() {
  SovrenDiskScanParts parts;
  parts.recordBudgetBytes = RecordBudgetFromEnvironment(parts.recordBudgetBytes);
  parts.scanners = BuiltInScanners();
  parts.makeDeepScan = BuiltInDeepScanEngine();
  parts.makeFileRecovery = BuiltInFileRecovery();
  parts.loadKext = [] { NSKextManager::shareInstance().LoadKext(); };
  return parts;
}

std::shared_ptr<SovrenDiskScan> SovrenDiskScan::Create(SovrenDiskScanParts parts) {
  return std::shared_ptr<SovrenDiskScan>(new SovrenDiskScan(std::move(parts)));
}

SovrenDiskScan::SovrenDiskScan(SovrenDiskScanParts parts)
    : parts_(std::move(parts)), saveWorker_([this] {
        if (fileRecovery_) fileRecovery_->ReleaseVolumes();
      }) {}

SovrenDiskScan::~SovrenDiskScan() {
  // Scan threads hold this object, so the last of them may be the one destroying it.
  if (!ScanThread.joinable()) return;
  if (ScanThread.get_id() == std::this_thread::get_id()) {
    ScanThread.detach();
  } else {
    ScanThread.join();
  }
}

// ---- Log file

void SovrenDiskScan::XPCTypeName(const std::string&, bool isSaveLog) {
  if (isSaveLog) StartServiceLogFile();
}

// ---- Starting scans

uint64_t SovrenDiskScan::BeginScan() {
  // The previous scan ends at its next step; the new one starts when it has (StartScanThread).
  StopRunningScan();
  uint64_t scan = 0;
  {
    std::scoped_lock lock(resultMutex_, stateMutex_);
    NotificationsDeleteFileList.clear();
    NotificationsDeepFileList.clear();
    stopWaiting_ = false;
    scan = ++currentScan_;
    scanErrInfo_.reset();
    ScanEndPoint = 100;
    ScanPoint = 0;
    isScanComplete = false;
  }
  // A scanner of the previous scan waiting for room wakes, finds itself outdated and drops the rest.
  recordRoom_.notify_all();
  return scan;
}

void SovrenDiskScan::StartScanThread(uint64_t scan, std::function<void()> work) {
  std::thread previous = std::move(ScanThread);
  ++scansUnderWay_;
  ScanThread =
      std::thread([self = shared_from_this(), previous = std::move(previous), scan, work = std::move(work)]() mutable {
        if (previous.joinable()) previous.join();
        tScanOfThread = scan;
        work();
        tScanOfThread = 0;
        --self->scansUnderWay_;
      });
}

bool SovrenDiskScan::WorkUnderWay() const { return scansUnderWay_.load() > 0 || saveWorker_.UnderWay(); }

bool SovrenDiskScan::ReportsCurrentScan() const { return tScanOfThread == 0 || tScanOfThread == currentScan_; }

void SovrenDiskScan::DeleteScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                const std::string& volumeType, const std::string&) {
  StartVolumeScan(VolumeScan::deleted, bsdName, rootDir, kind, volumeType);
}

void SovrenDiskScan::FormatScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                const std::string& volumeType, const std::string&) {
  StartVolumeScan(VolumeScan::formatted, bsdName, rootDir, kind, volumeType);
}

void SovrenDiskScan::StartVolumeScan(VolumeScan which, const std::string& bsdName, const std::string& rootDir,
                                     const std::string& kind, const std::string& volumeType) {
  // Before anything of this scan writes for itself (the kernel extension's settings among them).
  NoteDeviceReadByName(bsdName);
  const uint64_t scan = BeginScan();
  ScanFilePath = bsdName;
  ScanKind = kind;
  ScanRootDir = rootDir;
  ScanVolumeType = volumeType;
  // The thread works on its own copy: a later request rewrites the fields above.
  StartScanThread(scan, [this, which, volume = ScanVolume{bsdName, rootDir}, kind, volumeType] {
    RunVolumeScan(which, volume, kind, volumeType);
  });
}

ScannerBase& SovrenDiskScan::Scanner(const ScannerRegistration& entry) {
  std::unique_ptr<ScannerBase>& slot = scanners_[entry.name];
  if (!slot) {
    slot = entry.make();
    slot->delegate = this;
  }
  return *slot;
}

void SovrenDiskScan::RunVolumeScan(VolumeScan which, const ScanVolume& volume, const std::string& kind,
                                   const std::string& volumeType) {
  const ScannerRegistration* entry = FindScanner(parts_.scanners, kind, volumeType);
  if (entry == nullptr) {
    // No scanner reads this kind of volume; without an answer the client would wait for ever.
    ScanFailure(kScanFailureNoDisk);
    return;
  }
  ScannerBase& scanner = Scanner(*entry);
  SetRunningScanner(&scanner);
  if (which == VolumeScan::deleted) {
    entry->deletedScan(scanner, volume);
  } else {
    entry->formattedScan(scanner, volume);
  }
}

void SovrenDiskScan::DeepScan(const std::string& bsdName, int64_t readBlockSize, int64_t scanBlockSize,
                              const std::string& scanFileType, uint64_t startPoint, uint64_t offsetPoint,
                              uint64_t endPoint) {
  // Before the kernel extension's settings may be stored: they stay off the device read.
  NoteDeviceReadByName(bsdName);
  // The reader picks its route itself; loading only makes the kernel-extension route possible.
  if (parts_.loadKext) parts_.loadKext();
  const uint64_t scan = BeginScan();
  {
    // Until the engine's first report the scan stands at its resume point: a client that polls
    // a scan held paused from its start must not learn position 0 and later resume from there.
    std::lock_guard lock(stateMutex_);
    if (endPoint > startPoint && endPoint - startPoint <= static_cast<uint64_t>(INT64_MAX)) {
      ScanEndPoint = static_cast<int64_t>(endPoint - startPoint);
      ScanPoint = static_cast<int64_t>(std::min(offsetPoint, endPoint - startPoint));
    }
  }

  std::shared_ptr<DeepScanEngine> engine;
  if (parts_.makeDeepScan) engine = parts_.makeDeepScan();
  if (engine) {
    engine->setDelegate(this);
    engine->setIsSearching(true);
  }
  deepScan_ = engine;

  ScanFilePath = bsdName;
  ReadBlockSize = readBlockSize;
  ScanBlockSize = scanBlockSize;
  BeginScanPoint = startPoint;
  OffsetScanPoint = offsetPoint;
  EndScanPoint = endPoint;
  StartScanThread(scan, [this, engine, fileTypes = SplitTypeList(scanFileType), bsdName, readBlockSize, scanBlockSize,
                         startPoint, endPoint, offsetPoint] {
    RunDeepScan(engine, fileTypes, bsdName, readBlockSize, scanBlockSize, startPoint, endPoint, offsetPoint);
  });
  LogLine("【XPC】深度扫描 - [" + bsdName + "], [" + std::to_string(readBlockSize) + "], [" +
          std::to_string(scanBlockSize) + "]");
}

void SovrenDiskScan::RunDeepScan(const std::shared_ptr<DeepScanEngine>& engine,
                                 const std::vector<std::string>& fileTypes, const std::string& scanPath,
                                 int64_t readBlockSize, int64_t scanBlockSize, uint64_t startPoint, uint64_t endPoint,
                                 uint64_t offset) {
  if (!engine) {
    ScanFailure(kScanFailureNoDisk);
    return;
  }
  SetRunningScanner(nullptr);
  engine->initFileSupport(fileTypes);
  engine->SetScanBlockSize(BlockSizeArgument(scanBlockSize));
  engine->SetReadBlockSize(BlockSizeArgument(readBlockSize));
  engine->DeepScan(scanPath, startPoint, endPoint, offset);
}

void SovrenDiskScan::SetRunningScanner(ScannerBase* scanner) {
  std::lock_guard lock(stopMutex_);
  runningScanner_ = scanner;
  if (scanner != nullptr) scanner->setIsStop(stoppedScan_ == tScanOfThread);
}

// Stop reaches every scan (a hostile volume must not hold a walk for hours) and ends a
// scanner's wait for room; pause and resume reach only the deep scan.
void SovrenDiskScan::ScanStop() {
  {
    std::lock_guard lock(stopMutex_);
    stoppedScan_ = currentScan_;
  }
  {
    std::lock_guard lock(resultMutex_);
    stopWaiting_ = true;
  }
  recordRoom_.notify_all();
  StopRunningScan();
}

void SovrenDiskScan::StopRunningScan() {
  std::lock_guard lock(stopMutex_);
  if (runningScanner_ != nullptr) runningScanner_->setIsStop(true);
  if (deepScan_) deepScan_->setIsStop(true);
}

void SovrenDiskScan::ScanPause() {
  if (deepScan_) deepScan_->setIsPause(true);
}

void SovrenDiskScan::ResumeScan() {
  if (deepScan_) deepScan_->setIsPause(false);
}

// ---- Scan state

std::optional<std::string> SovrenDiskScan::ScanErrInfo() const {
  std::lock_guard lock(stateMutex_);
  return scanErrInfo_;
}

void SovrenDiskScan::ScanProgress(SovrenProgressReply reply) {
  if (reply) reply(ScanPoint.load(), ScanEndPoint.load());
}

void SovrenDiskScan::ScanDiskSilence(SovrenSilenceReply reply) {
  if (!reply) return;
  // Found by name, never by opening it: an open of a disk that stopped answering waits too.
  const std::optional<DeviceKey> device = ScanFilePath.empty() ? std::nullopt : DeviceKeyByName(ScanFilePath);
  reply(device ? static_cast<uint64_t>(::DeviceSilence(*device).count()) : 0);
}

void SovrenDiskScan::DeviceSilence(const std::string& bsdName, SovrenSilenceReply reply) {
  if (!reply) return;
  // A name of the device folder only, found without opening it, as the scan's.
  const std::optional<DeviceKey> device = ResolveDevicePath(bsdName) ? DeviceKeyByName(bsdName) : std::nullopt;
  reply(device ? static_cast<uint64_t>(::DeviceSilence(*device).count()) : 0);
}

void SovrenDiskScan::handlerScanState(SovrenScanStateReply reply) {
  if (!reply) return;
  bool complete = false;
  std::optional<std::string> failure;
  {
    std::lock_guard lock(stateMutex_);
    complete = isScanComplete;
    failure = scanErrInfo_;
  }
  reply(complete, std::move(failure));
}

// ---- Records

template <class Record>
void SovrenDiskScan::AppendRecord(PendingBatch& list, const Record& record) {
  const size_t bytes = RecordBytes(record);
  std::unique_lock lock(resultMutex_);
  // The scanner waits only while its list is full, until a poll empties it. A stopped scan
  // does not wait, and a scan that nobody polls any longer (its connection gone) gives up
  // waiting; what they still report past the budget is dropped.
  while (ReportsCurrentScan() && list.bytes >= parts_.recordBudgetBytes && !stopWaiting_) {
    if (recordRoom_.wait_for(lock, kAbandonedCheck) == std::cv_status::timeout && Abandoned()) stopWaiting_ = true;
  }
  if (!ReportsCurrentScan() || list.bytes >= parts_.recordBudgetBytes) return;
  if (list.text.empty()) {
    list.text.reserve(kFirstBatchBytes);
    list.text += kResultBatchHead;
  } else {
    list.text += ',';
  }
  record.AppendJsonData(list.text);
  list.bytes += bytes;
}

bool SovrenDiskScan::Abandoned() const {
  // Only the scan thread itself still holds the object: no connection will poll it again.
  return weak_from_this().use_count() <= 1;
}

void SovrenDiskScan::ScanDeleteFileData(const NSDeletedFileModel& record) {
  AppendRecord(NotificationsDeleteFileList, record);
}

void SovrenDiskScan::ScanDeepFileData(NSDeepScanFileModel record) { AppendRecord(NotificationsDeepFileList, record); }

// An empty list sends no reply: the callback is dropped uncalled. The batch is taken whole
// under the lock and sent outside it (the connection's queue keeps batches in order), so a
// scanner never waits for the client's socket.
void SovrenDiskScan::ReplyWithBatch(PendingBatch& list, const SovrenBatchReply& reply) {
  if (!reply) return;
  std::string batch;
  {
    std::lock_guard lock(resultMutex_);
    batch.swap(list.text);
    list.bytes = 0;
  }
  recordRoom_.notify_all();
  if (batch.empty()) return;
  batch += kResultBatchTail;
  reply(std::move(batch));
}

void SovrenDiskScan::handlerScanDeleteFile(SovrenBatchReply reply) {
  ReplyWithBatch(NotificationsDeleteFileList, reply);
}

void SovrenDiskScan::handlerScanDeepFile(SovrenBatchReply reply) { ReplyWithBatch(NotificationsDeepFileList, reply); }

// ---- Progress and completion

void SovrenDiskScan::ScanProgress(uint64_t scanPoint, uint64_t scanEndPoint, const std::optional<std::string>&) {
  std::lock_guard lock(stateMutex_);
  if (!ReportsCurrentScan()) return;
  ScanEndPoint = static_cast<int64_t>(scanEndPoint);
  ScanPoint = static_cast<int64_t>(scanPoint);
}

void SovrenDiskScan::ScanComplete() {
  std::lock_guard lock(stateMutex_);
  if (!ReportsCurrentScan()) return;
  isScanComplete = true;
}

void SovrenDiskScan::ScanFailure(const std::optional<std::string>& failure) {
  std::lock_guard lock(stateMutex_);
  if (!ReportsCurrentScan()) return;
  scanErrInfo_ = failure;
  isScanComplete = true;
}

// ---- Previews, thumbnails and whole-file data
//
// Everything runs on the connection's queue, so the preview reader and the thumbnail cache need
// no lock. Every reply callback is called exactly once, but for a picture whose reader could not
// run now (busy): its reply is dropped uncalled, so the client hears "no reply" and asks again,
// never taking it for a file without a picture.

namespace {
// Thumbnails of files above this size are computed once and kept, recompressed.
constexpr uint64_t kThumbnailCacheFileBytes = 200000000;
constexpr int64_t kThumbnailAimKB = 100000;
}  // namespace

NSFilePreview& SovrenDiskScan::FilePreview() {
  if (!filePreview_) {
    filePreview_ = std::make_unique<NSFilePreview>();
    filePreview_->SetStop(&connectionEnded_);
  }
  return *filePreview_;
}

void SovrenDiskScan::ConnectionEnded() { connectionEnded_ = true; }

void SovrenDiskScan::Thumbnail(const std::string& record, uint64_t fileSize,
                               const std::function<bool(FilePreviewHandler)>& make, const SovrenImageReply& handler) {
  const bool large = fileSize > kThumbnailCacheFileBytes;
  if (large) {
    const auto cached = FileThumbnailsCache.find(record);
    if (cached != FileThumbnailsCache.end()) {
      if (handler) handler(cached->second.image, cached->second.text);
      return;
    }
  }
  const bool answered = make([&](FilePreviewImage image, FilePreviewText text) {
    // The picture goes into the reply whole and is not kept: one copy of the file at a time.
    if (!large) {
      if (handler) handler(std::move(image), std::move(text));
      return;
    }
    CachedThumbnail entry;
    // An image no reader re-encodes is not kept: the next request makes it again.
    bool keep = true;
    if (image) {
      entry.image = ServiceKeptThumbnailMaker()(*image, kThumbnailAimKB);
      keep = entry.image.has_value();
    } else {
      entry.text = text ? text : std::optional<std::string>("");
    }
    if (handler) handler(std::move(image), std::move(text));
    if (keep) FileThumbnailsCache[record] = std::move(entry);
  });
  if (!answered) ServiceLog("【日志】缩略图的读取进程现在无法运行，不作答复");
}

void SovrenDiskScan::DeleteScanFileThumbnai(const std::string& record, const std::string& bsdName,
                                            const std::string& rootDir, const std::string& kind,
                                            const std::string& volumeType, uint64_t scanMode,
                                            SovrenImageReply handler) {
  const NSDeletedFileModel model = NSDeletedFileModel::JsonToObj(record);
  Thumbnail(
      record, model.FileSize,
      [&](const FilePreviewHandler& answer) {
        return FilePreview().GetDeleteFilePreview(model, bsdName, rootDir, kind, volumeType, scanMode, answer);
      },
      handler);
}

void SovrenDiskScan::DeepScanFileThumbnai(const std::string& record, const std::string&, SovrenImageReply handler) {
  const NSDeepScanFileModel model = NSDeepScanFileModel::JsonToObj(record);
  if (!FilePreviewFormat.isThumbnailPreview("." + model.Extname)) {
    if (handler) handler(std::nullopt, std::nullopt);
    return;
  }
  Thumbnail(
      record, model.FileSize,
      [&](const FilePreviewHandler& answer) { return FilePreview().GetDeepFilePreview(model, answer); }, handler);
}

void SovrenDiskScan::DeleteScanFilePreview(const std::string& record, const std::string& bsdName,
                                           const std::string& rootDir, const std::string& kind,
                                           const std::string& volumeType, uint64_t scanMode, SovrenImageReply handler) {
  const NSDeletedFileModel model = NSDeletedFileModel::JsonToObj(record);
  // Busy: the reply goes uncalled.
  (void)FilePreview().GetDeleteFilePreview(model, bsdName, rootDir, kind, volumeType, scanMode,
                                           [&](FilePreviewImage image, FilePreviewText text) {
                                             if (handler) handler(std::move(image), std::move(text));
                                           });
}

void SovrenDiskScan::DeleteScanFileData(const std::string& record, const std::string& bsdName,
                                        const std::string& rootDir, const std::string& kind,
                                        const std::string& volumeType, uint64_t scanMode, SovrenDataReply handler) {
  const NSDeletedFileModel model = NSDeletedFileModel::JsonToObj(record);
  std::optional<std::vector<uint8_t>> data =
      FilePreview().GetDeleteFileData(model, bsdName, rootDir, kind, volumeType, scanMode);
  if (handler) handler(std::move(data));
}

void SovrenDiskScan::DeepScanFilePreview(const std::string& record, SovrenImageReply handler) {
  const NSDeepScanFileModel model = NSDeepScanFileModel::JsonToObj(record);
  if (!FilePreviewFormat.isThumbnailPreview("." + model.Extname)) {
    if (handler) handler(std::nullopt, std::nullopt);
    return;
  }
  // Busy: the reply goes uncalled.
  (void)FilePreview().GetDeepFilePreview(model, [&](FilePreviewImage image, FilePreviewText text) {
    if (handler) handler(std::move(image), std::move(text));
  });
}

void SovrenDiskScan::DeepScanFileData(const std::string& record, SovrenDataReply handler) {
  const NSDeepScanFileModel model = NSDeepScanFileModel::JsonToObj(record);
  std::optional<std::vector<uint8_t>> data = FilePreview().GetDeepFileData(model);
  if (handler) handler(std::move(data));
}

// ---- Writing found files

void SovrenDiskScan::AddSave(SaveWork work, SovrenSaveStateReply reply, std::optional<foundation::FileUser> owner,
                             std::optional<SaveFolderIdentity> folder) {
  SaveWorker::EndReply ended;
  if (reply)
    ended = [reply = std::move(reply)](const SaveWorker::State& state) {
      reply(state.total, state.done, state.failure, state.finished);
    };
  // Without work (an owner that names nobody) the save ends at once, so the client learns it.
  if (!work) return saveWorker_.AddEnded(kRecoveryOpenFailed, std::move(ended));
  if (!fileRecovery_ && parts_.makeFileRecovery) fileRecovery_ = parts_.makeFileRecovery();
  // Without recovery writers the save ends at once, so the client learns it.
  if (!fileRecovery_) return saveWorker_.AddEnded(kRecoveryNoInfo, std::move(ended));
  // The work holds this object, which owns the writers, until the save has ended: a save may
  // outlive its request, and the one being written when its connection closes, the connection.
  FileRecoveryDispatch* recovery = fileRecovery_.get();
  auto run = [self = shared_from_this(), recovery, owner = std::move(owner), folder, work = std::move(work)](
                 const std::atomic<bool>& stop, const RecoveryProgressHandler& progress,
                 const RecoveryEndHandler& end) {
    const SaveOwnerScope writesFor(owner);
    const SaveFolderScope writesInto(folder);
    // On the save worker's thread, the rights of the save's owner (or its own) from its start:
    // kept from the last save of the same owner, they cost nothing.
    foundation::KeepRightsFor(owner);
    work(*recovery, stop, progress, end);
  };
  // A save the full line refuses is answered there, with the reason.
  saveWorker_.Add(std::move(run), std::move(ended));
}

namespace {

SovrenDiskScan::SaveWork DeletedFileSave(const std::string& record, const std::string& savePath,
                                         const std::string& bsdName, const std::string& rootDir,
                                         const std::string& kind, const std::string& volumeType, uint64_t scanMode) {
  return [model = NSDeletedFileModel::JsonToObj(record), savePath, bsdName, rootDir, kind, volumeType, scanMode](
             FileRecoveryDispatch& recovery, const std::atomic<bool>& stop, const RecoveryProgressHandler& progress,
             const RecoveryEndHandler& end) {
    recovery.SaveDeleteFile(model, savePath, bsdName, rootDir, kind, volumeType, scanMode, progress, end, stop);
  };
}

SovrenDiskScan::SaveWork DeepFileSave(const std::string& record, const std::string& savePath) {
  return [model = NSDeepScanFileModel::JsonToObj(record), savePath](
             FileRecoveryDispatch& recovery, const std::atomic<bool>& stop, const RecoveryProgressHandler& progress,
             const RecoveryEndHandler& end) { recovery.SaveDeepFile(model, savePath, progress, end, stop); };
}

}  // namespace

// The saves of a connection run in line on its save worker; the queue answers polls meanwhile,
// so a client tells a long write from a service that hangs.
void SovrenDiskScan::SaveDeleteScanFile(const std::string& record, const std::string& savePath,
                                        const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                        const std::string& volumeType, uint64_t scanMode) {
  AddSave(DeletedFileSave(record, savePath, bsdName, rootDir, kind, volumeType, scanMode), nullptr, saveOwner_);
}

void SovrenDiskScan::SaveDeepScanFile(const std::string& record, const std::string& savePath) {
  AddSave(DeepFileSave(record, savePath), nullptr, saveOwner_);
}

void SovrenDiskScan::SaveDeleteScanFileWithEnd(const std::string& record, const std::string& savePath,
                                               const std::string& bsdName, const std::string& rootDir,
                                               const std::string& kind, const std::string& volumeType,
                                               uint64_t scanMode, SovrenSaveStateReply reply) {
  AddSave(DeletedFileSave(record, savePath, bsdName, rootDir, kind, volumeType, scanMode), std::move(reply),
          saveOwner_);
}

void SovrenDiskScan::SaveDeepScanFileWithEnd(const std::string& record, const std::string& savePath,
                                             SovrenSaveStateReply reply) {
  AddSave(DeepFileSave(record, savePath), std::move(reply), saveOwner_);
}

void SovrenDiskScan::SaveStop() { saveWorker_.StopAll(); }

namespace {

// Ids the kernel would take for "no change" name nobody.
bool NamesNobody(uint64_t uid, uint64_t gid) { return uid >= static_cast<uid_t>(-1) || gid >= static_cast<gid_t>(-1); }

}  // namespace

std::optional<foundation::FileUser> SovrenDiskScan::OwnerNamed(uint64_t uid, uint64_t gid) {
  // A service that is not root writes with its own rights whoever is named; root (0) names them.
  if (::geteuid() != 0 || uid == 0 || NamesNobody(uid, gid)) return std::nullopt;
  if (!lastNamedOwner_ || lastNamedOwner_->uid != uid || lastNamedOwner_->gid != gid)
    lastNamedOwner_ = foundation::FileUserOf(static_cast<uid_t>(uid), static_cast<gid_t>(gid));
  return lastNamedOwner_;
}

void SovrenDiskScan::SaveOwner(uint64_t uid, uint64_t gid) {
  if (::geteuid() != 0) return;
  saveOwner_ = OwnerNamed(uid, gid);
}

void SovrenDiskScan::AddSaveFor(SaveWork work, SovrenSaveStateReply reply, uint64_t uid, uint64_t gid,
                                std::optional<SaveFolderIdentity> folder) {
  if (NamesNobody(uid, gid)) return AddSave(nullptr, std::move(reply), std::nullopt);
  AddSave(std::move(work), std::move(reply), OwnerNamed(uid, gid), folder);
}

void SovrenDiskScan::SaveDeleteScanFileFor(const std::string& record, const std::string& savePath,
                                           const std::string& bsdName, const std::string& rootDir,
                                           const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                                           uint64_t uid, uint64_t gid, SovrenSaveStateReply reply) {
  AddSaveFor(DeletedFileSave(record, savePath, bsdName, rootDir, kind, volumeType, scanMode), std::move(reply), uid,
             gid);
}

void SovrenDiskScan::SaveDeepScanFileFor(const std::string& record, const std::string& savePath, uint64_t uid,
                                         uint64_t gid, SovrenSaveStateReply reply) {
  AddSaveFor(DeepFileSave(record, savePath), std::move(reply), uid, gid);
}

void SovrenDiskScan::SaveDeleteScanFileInFolder(const std::string& record, const std::string& savePath,
                                                const std::string& bsdName, const std::string& rootDir,
                                                const std::string& kind, const std::string& volumeType,
                                                uint64_t scanMode, uint64_t uid, uint64_t gid, uint64_t folderDevice,
                                                uint64_t folderInode, SovrenSaveStateReply reply) {
  AddSaveFor(DeletedFileSave(record, savePath, bsdName, rootDir, kind, volumeType, scanMode), std::move(reply), uid,
             gid, SaveFolderIdentity{folderDevice, folderInode});
}

void SovrenDiskScan::SaveDeepScanFileInFolder(const std::string& record, const std::string& savePath, uint64_t uid,
                                              uint64_t gid, uint64_t folderDevice, uint64_t folderInode,
                                              SovrenSaveStateReply reply) {
  AddSaveFor(DeepFileSave(record, savePath), std::move(reply), uid, gid, SaveFolderIdentity{folderDevice, folderInode});
}

void SovrenDiskScan::SaveFileHandler(SovrenSaveStateReply reply) {
  if (!reply) return;
  const SaveWorker::State state = saveWorker_.Current();
  reply(state.total, state.done, state.failure, state.finished);
}
