/*
 * Drives a scan service: starts volume and deep scans, polls the service from a main-thread timer
 * and turns the record batches it returns into files in the result trees. Batches go from the
 * reply callbacks to the intake queue, which parses them, and on to the filing queue, which files
 * them in slices and calls the handlers. Progress and the service's completion pass through the
 * same two queues, so they are reported after the records taken in before them. A generation
 * number ties progress, state and loss callbacks to their connection. A deep scan resumes after a
 * lost connection from the last reported offset; a volume scan ends.
 */
#include "NSScanDataManager.h"

#include "RawDevice.h"

#include "LastCopyGuard.h"
#include "LockedCopy.h"
#include "MainQueue.h"
#include "NSFileTypeGroups.h"
#include "NSStringMyExtensions.h"
#include "ResultBatch.h"
#include "XPCSerialQueue.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

namespace {

constexpr const char* kScanRole = "数据扫描服务";

// Nanoseconds on a clock that does not jump with the wall time, for measuring how long an answer
// has been owed. m_UnansweredSince uses 0 for nothing owed.
int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The driver whose intake runs on this thread (each driver has an intake thread of its own).
thread_local const void* t_IntakeOf = nullptr;

}  // namespace

// Which deleted-file records a choice of groups keeps.
struct NSScanDataManager::GroupFilter {
  bool keepAll = true;
  bool withOther = false;
  std::array<bool, 5> chosen{};

  // With one listed group chosen and OTHER not, a name whose suffix belongs to that group is kept.
  // A name without a dot, or with a suffix of no group, is dropped because withOther is false.
  bool Accepts(const std::string& fileName) const {
    if (keepAll) return true;
    size_t dot = fileName.rfind('.');
    std::optional<int> group;
    if (dot != std::string::npos) group = file_type_groups::GroupOfSuffix(MyExtensions::Suffix(fileName));
    if (group) return chosen[*group];
    return withOther;
  }
};

// The files of a batch made but not yet filed, and what filing them reads of the driver.
struct NSScanDataManager::FilingSlice {
  bool deep = false;
  std::shared_ptr<const GroupFilter> filter;
  std::shared_ptr<NSResultTrees> results;
  std::string rootDir;
  FileInfoHandler handler;
  NSFileList files;
};

// Records of one batch read on the intake thread and not yet filed, of one kind.
struct NSScanDataManager::RecordSlice {
  std::vector<std::shared_ptr<const NSDeletedFileModel>> deleted;
  std::vector<std::shared_ptr<const NSDeepScanFileModel>> deep;
};

namespace {

// Files filed under one hold of the result lock: long enough to spread its cost, short enough
// that readers and the new-file notifications wait little.
constexpr size_t kFilingSliceFiles = 512;

}  // namespace

// The driver hands shared_from_this to its queues, timer and callbacks, so it has to be owned by a
// shared_ptr from the start.
std::shared_ptr<NSScanDataManager> NSScanDataManager::Create(std::shared_ptr<const NSScanSettings> settings) {
  return std::shared_ptr<NSScanDataManager>(new NSScanDataManager(std::move(settings)));
}

NSScanDataManager::NSScanDataManager(std::shared_ptr<const NSScanSettings> settings)
    : m_Settings(settings ? std::move(settings) : NSScanSettings::Default()),
      m_Results(std::make_shared<NSResultTrees>()),
      m_Intake(std::make_unique<XPCSerialQueue>()),
      m_Filing(std::make_unique<XPCSerialQueue>()) {}

NSScanDataManager::~NSScanDataManager() {
  // Every intake and filing task holds the driver, so none is left now. When the last one let go
  // of it on one of those threads itself, that thread cannot wait for its own end: another one does.
  if (t_IntakeOf == this)
    std::thread([intake = std::move(m_Intake), filing = std::move(m_Filing)]() mutable {
      intake.reset();
      filing.reset();
    }).detach();
  DropScanServiceConnection(std::move(m_Connection));
}

NSDeepScanBlockSizes NSScanDataManager::DeepScanBlockSizes(int64_t deviceBlockSize) {
  if (deviceBlockSize <= 0) deviceBlockSize = 512;
  // Rounds the read window down to whole device blocks: a window of 1000000 bytes with 4096-byte
  // blocks would give 244 * 4096 = 999424. For a block larger than the window the quotient is 0,
  // and the max below falls back to one block.
  int64_t window = kDeepReadWindow / deviceBlockSize * deviceBlockSize;
  return {std::max(window, deviceBlockSize), deviceBlockSize};
}

// Handlers are swapped under m_Mutex and copied out before a call, so a call under way finishes
// with the handler it started with.
void NSScanDataManager::setHandlerScanProgress(ProgressHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerScanProgress = std::move(handler);
}
void NSScanDataManager::setHandlerScanFileInfo(FileInfoHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerScanFileInfo = std::move(handler);
}
void NSScanDataManager::setHandlerScanRefresh(RefreshHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerScanRefresh = std::move(handler);
}
void NSScanDataManager::setHandlerScanComplete(CompleteHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerScanComplete = std::move(handler);
}
void NSScanDataManager::setServiceAnswerLimit(std::chrono::milliseconds limit) { m_AnswerLimitMs = limit.count(); }

// Uses the same limit as the wait for service answers: with 30000 ms, a reported disk silence of
// 30000 counts and 29999 does not. BeginRun sets the silence back to 0.
bool NSScanDataManager::isDiskSilent() const { return m_DiskSilenceMs.load() >= m_AnswerLimitMs.load(); }

// ---- type-group tables

std::vector<std::string> NSScanDataManager::GetDepthScanFileType(const std::vector<std::string>& groups) const {
  std::vector<std::string> identifiers;
  for (const std::string& group : groups)
    for (const std::string& identifier : file_type_groups::IdentifierRow(group))
      if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end())
        identifiers.push_back(identifier);
  if (!m_Settings->isScanOtherType())
    std::erase(identifiers, std::string("FILE_TYPE_COMMON"));
  return identifiers;
}

std::optional<std::vector<std::string>> NSScanDataManager::GetScanFileSuffix(const std::vector<std::string>& groups) {
  // Six or more groups mean no restriction, and nullopt says so; StartVolumeScan turns it into
  // keepAll. An empty vector is not the same: it leaves the filter in force.
  if (groups.size() >= 6) return std::nullopt;
  std::vector<std::string> suffixes;
  for (const std::string& group : groups)
    if (std::optional<int> index = file_type_groups::ListedGroupIndex(group)) {
      const auto& list = file_type_groups::ExtensionList(*index);
      suffixes.insert(suffixes.end(), list.begin(), list.end());
    }
  return suffixes;
}

std::vector<std::string> NSScanDataManager::GetScanFileSuffixFilter(const std::vector<std::string>& groups) {
  std::vector<std::string> suffixes;
  // Builds the complement of the choice: with two of the five group names given, the result holds
  // the lists of the other three. Names that are not among the five have no effect.
  for (int index = 0; index < 5; ++index) {
    if (std::find(groups.begin(), groups.end(), file_type_groups::kGroupNames[index]) != groups.end()) continue;
    const auto& list = file_type_groups::ExtensionList(index);
    suffixes.insert(suffixes.end(), list.begin(), list.end());
  }
  return suffixes;
}

namespace {

// Where a carved file starts on the device; a sweep finds at most one file at a position.
uint64_t DevicePosition(const NSDeepScanFileModel& record) { return record.Base + record.Offset; }

std::string JoinIdentifiers(const std::vector<std::string>& identifiers) {
  std::string joined;
  for (const std::string& identifier : identifiers) {
    if (!joined.empty()) joined += ",";
    joined += identifier;
  }
  return joined;
}

}  // namespace

// ---- starts

void NSScanDataManager::BeginRun(int64_t mode, int64_t offsetPoint) {
  // Resets what the previous run left in the flags. m_Ended has to be false before ResumeNow,
  // OnLost or OnState run, as they give up when it is set. The found files are left alone here.
  m_OffsetPoint = offsetPoint;
  m_isStop = false;
  m_isPause = false;
  m_isComplete = false;
  m_Ended = false;
  m_Draining = false;
  m_DiskSilenceMs = 0;
  m_EScanMode = mode;
}

void NSScanDataManager::DeleteScanFile(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                       const std::string& volumeType, std::vector<std::string> scanFileType) {
  StartVolumeScan(EScanModeDeleted, bsdName, rootDir, kind, volumeType, std::move(scanFileType));
}

void NSScanDataManager::FormattedScanDisk(const std::string& bsdName, const std::string& rootDir,
                                          const std::string& kind, const std::string& volumeType,
                                          std::vector<std::string> scanFileType) {
  StartVolumeScan(EScanModeFormatted, bsdName, rootDir, kind, volumeType, std::move(scanFileType));
}

void NSScanDataManager::StartVolumeScan(int64_t mode, const std::string& bsdName, const std::string& rootDir,
                                        const std::string& kind, const std::string& volumeType,
                                        std::vector<std::string> scanFileType) {
  BeginRun(mode, 0);
  auto filter = std::make_shared<GroupFilter>();
  filter->keepAll = !GetScanFileSuffix(scanFileType).has_value();
  filter->withOther = std::find(scanFileType.begin(), scanFileType.end(), "OTHER") != scanFileType.end();
  for (const std::string& group : scanFileType)
    if (std::optional<int> index = file_type_groups::ListedGroupIndex(group)) filter->chosen[*index] = true;
  // Worked out before scanFileType is moved into the member below.
  std::string identifiers = JoinIdentifiers(GetDepthScanFileType(scanFileType));
  {
    std::lock_guard lock(m_Mutex);
    m_ScanErrInfo.reset();
    m_ScanFileType = std::move(scanFileType);
    m_Filter = std::move(filter);
  }
  m_fTime = 0.2;

  // Noted before the connection starts the service: the service then inherits the log where it
  // stays, not the one held until this read.
  NoteDeviceReadByName(bsdName);
  uint64_t generation = 0;
  // The volume requests carry no offset to continue from, so a lost connection ends the scan
  // instead of resuming it.
  ScanServiceConnection service = OpenConnection(generation, false);
  if (!service) return;
  if (mode == EScanModeFormatted) service.proxy->FormatScan(bsdName, rootDir, kind, volumeType, identifiers);
  else service.proxy->DeleteScan(bsdName, rootDir, kind, volumeType, identifiers);
  if (Current().second != generation || !Current().first) return;  // lost while sending
  StartTimer();
}

void NSScanDataManager::DeepScan(const std::string& bsdName, const std::string& rootDir, int64_t deviceBlockSize,
                                 std::vector<std::string> scanFileType, int64_t startPoint, int64_t endPoint) {
  NSDeepScanBlockSizes sizes = DeepScanBlockSizes(deviceBlockSize);
  {
    std::lock_guard lock(m_Mutex);
    m_ReadBlockSize = sizes.ReadBlockSize;
    m_ScanBlockSize = sizes.ScanBlockSize;
    m_ScanFilePath = bsdName;
    m_RootDir = rootDir;
    m_StartPoint = startPoint;
    m_EndPoint = endPoint;
    m_ScanErrInfo.reset();
    m_ScanFileType = std::move(scanFileType);
    // Positions left from an earlier scan would make FirstReportOf drop files that this one finds
    // at the same places.
    m_DeepPositions.clear();
  }
  BeginRun(EScanModeDeep, 0);
  m_fTime = 3.0;
  ResumeScan();
}

void NSScanDataManager::InputScanFile(const std::string& bsdName, const std::string& rootDir, int64_t readBlockSize,
                                      int64_t scanBlockSize, std::vector<std::string> scanFileType, int64_t scanPoint,
                                      int64_t startPoint, int64_t endPoint, NSFileList allFileList,
                                      NSResultTrees::TypeRoots typeList, NSResultTrees::PathRoots pathList,
                                      NSResultTrees::TimeRoots timeList) {
  // Read before allFileList is moved into the new result trees.
  bool savedFiles = !allFileList.empty();
  {
    std::lock_guard lock(m_Mutex);
    m_ReadBlockSize = readBlockSize;
    m_ScanBlockSize = scanBlockSize;
    m_ScanFilePath = bsdName;
    m_RootDir = rootDir;
    m_StartPoint = startPoint;
    m_EndPoint = endPoint;
    m_ScanErrInfo.reset();
    m_ScanFileType = std::move(scanFileType);
    m_DeepPositions.clear();
    // The service may report files again that the saved list holds; entering their positions makes
    // FirstReportOf drop the repeats.
    for (const NSFileDataPtr& saved : allFileList)
      if (saved && saved->DeepScanFile()) m_DeepPositions.insert(DevicePosition(*saved->DeepScanFile()));
    m_Results = std::make_shared<NSResultTrees>(std::move(allFileList), std::move(typeList), std::move(timeList),
                                                std::move(pathList));
  }
  BeginRun(EScanModeDeep, scanPoint);

  // Saved values are untrusted: a sum that overflows leaves nothing to scan.
  int64_t reached = 0;
  // With scanPoint 5000, startPoint 1000 and readBlockSize 512, reached ends up as 6512, and the
  // scan goes on only if endPoint is greater than that. The points add up because scanPoint counts
  // from startPoint.
  bool left = !__builtin_add_overflow(scanPoint, startPoint, &reached) &&
              !__builtin_add_overflow(reached, readBlockSize, &reached) && reached < endPoint;
  if (left) {
    ResumeScan();
    if (savedFiles) {
      RefreshHandler refresh;
      {
        std::lock_guard lock(m_Mutex);
        refresh = m_HandlerScanRefresh;
      }
      // Called outside the lock, because a handler may ask the driver for its lists, and those
      // getters lock m_Mutex.
      if (refresh) refresh();
    }
    return;
  }
  // Nothing runs: the page must not offer to pause a scan before recovering.
  m_Ended = true;
  m_isComplete = true;
  PostToMainQueue([self = shared_from_this()] { self->CallComplete(std::nullopt); }, 1000);
}

// ---- connection

ScanServiceConnection NSScanDataManager::OpenConnection(uint64_t& generation, bool resumeOnLoss) {
  // Weak, so that the connection the driver owns does not keep the driver alive through its own
  // callbacks.
  std::weak_ptr<NSScanDataManager> weak = weak_from_this();
  ScanServiceConnection service;
  {
    std::lock_guard lock(m_Mutex);
    // Raised in the same locked step that replaces the connection, so loss, progress and state
    // callbacks of the old one carry a number that no longer matches and are ignored.
    generation = ++m_Generation;
    DropScanServiceConnection(std::move(m_Connection));
    service = MakeScanServiceConnection(
        [weak, generation, resumeOnLoss] {
          if (auto self = weak.lock()) self->OnLost(generation, true, resumeOnLoss);
        },
        [weak, generation, resumeOnLoss] {
          if (auto self = weak.lock()) self->OnLost(generation, false, resumeOnLoss);
        });
    m_Connection = service;
    // A new connection starts out owing an answer, so a service that does not reply at all is
    // noticed too.
    m_UnansweredSince = SteadyNow();
  }
  SayHello(service, kScanRole, false);
  // The greeting runs without the lock, and a loss or a newer start may come in meanwhile. The
  // caller then gets an empty connection and stops.
  return Current().second == generation ? Current().first : ScanServiceConnection{};
}

std::pair<ScanServiceConnection, uint64_t> NSScanDataManager::Current() const {
  std::lock_guard lock(m_Mutex);
  return {m_Connection, m_Generation};
}

void NSScanDataManager::OnLost(uint64_t generation, bool interruption, bool resumeOnLoss) {
  std::fprintf(stderr, "%s\n", interruption ? "【日志】XPC扫描服务[异常断开]" : "【日志】XPC扫描服务[异常失效]");
  if (!ForgetConnection(generation) || m_Ended) return;
  // Posted, because the timer belongs to the main thread and this callback need not run there.
  StopTimerOnMainQueue();
  if (resumeOnLoss) {
    // OnProgress sets the counter back to 0, so this counts losses in a row without progress. Past
    // kMaxSilentResumptions the scan ends.
    if (++m_SilentResumptions <= kMaxSilentResumptions) {
      ResumeScan();
      return;
    }
  }
  EndForLoss();
}

void NSScanDataManager::OnSilent(uint64_t generation) {
  std::fprintf(stderr, "【日志】XPC扫描服务[无应答]\n");
  // Kept before ForgetConnection empties m_Connection, since EndHungScanService still needs it.
  const ScanServiceConnection silent = Current().first;
  if (!ForgetConnection(generation) || m_Ended) return;
  StopTimer();
  // Left alone, it would go on reading the disk for nobody once it runs again.
  EndHungScanService(silent);
  // A service that hangs answers a new connection no better: no resumption.
  EndForLoss();
}

bool NSScanDataManager::ForgetConnection(uint64_t generation) {
  std::lock_guard lock(m_Mutex);
  if (generation != m_Generation || !m_Connection) return false;  // an older connection, or handled already
  DropScanServiceConnection(std::move(m_Connection));
  m_Connection = {};
  return true;
}

void NSScanDataManager::EndForLoss() {
  // The service is gone (or cannot be reached again): end with what was taken in, and say why,
  // unless the user had stopped the scan already.
  m_Ended = true;
  std::optional<std::string> text = m_isStop ? std::nullopt : std::optional<std::string>(kScanServiceLost);
  // The text is fixed before the wait, so a stop requested while the queues empty does not change
  // it. The lambda can hold a bare this because the tasks of AfterIntake own the driver.
  AfterIntake([this, text] {
    m_isComplete = true;
    CallComplete(text);
  });
}

void NSScanDataManager::ResumeScan() {
  // ResumeNow starts a QTimer, which has to happen on the main thread.
  PostToMainQueue([self = shared_from_this()] { self->ResumeNow(); });
}

void NSScanDataManager::ResumeNow() {
  // ClearData or another ending may have run while this was queued.
  if (m_Ended) return;
  std::string bsdName;
  int64_t readBlockSize = 0, scanBlockSize = 0, start = 0, end = 0;
  std::vector<std::string> groups;
  {
    std::lock_guard lock(m_Mutex);
    bsdName = m_ScanFilePath;
    readBlockSize = m_ReadBlockSize;
    scanBlockSize = m_ScanBlockSize;
    start = m_StartPoint;
    end = m_EndPoint;
    groups = m_ScanFileType;
  }
  NoteDeviceReadByName(bsdName);
  uint64_t generation = 0;
  ScanServiceConnection service = OpenConnection(generation, true);
  if (!service) return;
  m_Draining = false;
  // The offset is the last one OnProgress stored, or the one BeginRun was given, so a resumed
  // sweep asks to continue from there.
  service.proxy->DeepScan(bsdName, readBlockSize, scanBlockSize, JoinIdentifiers(GetDepthScanFileType(groups)),
                          static_cast<uint64_t>(start), static_cast<uint64_t>(m_OffsetPoint.load()),
                          static_cast<uint64_t>(end));
  if (Current().second != generation || !Current().first) return;
  StartTimer();
  // A service reached through a new connection has not been told of an earlier pause or stop, so
  // both are sent again.
  if (m_isPause) service.proxy->ScanPause();
  if (m_isStop) service.proxy->ScanStop();
}

// ---- polling

void NSScanDataManager::ScanningCommunicationTimerEvent() {
  // Named copies, not a structured binding: lambdas below capture them.
  const auto current = Current();
  const auto& service = current.first;
  const uint64_t generation = current.second;
  if (!service) return;
  const int64_t now = SteadyNow();
  int64_t owedSince = 0;
  const std::chrono::milliseconds limit(m_AnswerLimitMs.load());
  auto self = shared_from_this();
  // The exchange succeeds only when 0 was stored, meaning nothing was owed, and then starts the
  // wait at now. Otherwise owedSince receives the start of the running wait, and its age is
  // compared with AskAfter(limit).
  if (!m_UnansweredSince.compare_exchange_strong(owedSince, now) &&
      now - owedSince > std::chrono::nanoseconds(ServiceAnswerWatch::AskAfter(limit)).count()) {
    // A service that answers the question is waited for; one that does not is ended.
    m_Watch.Ask(service, limit, [self, generation](bool lives) {
      if (!lives) {
        self->OnSilent(generation);
        return;
      }
      // The service lives, so the wait starts over from now. A 0 means progress arrived meanwhile,
      // and the exchange fails if the value changed after it was read; in both cases the newer
      // value stays.
      int64_t owed = self->m_UnansweredSince.load();
      if (owed != 0 && self->Current().second == generation)
        self->m_UnansweredSince.compare_exchange_strong(owed, SteadyNow());
    });
  }
  // Before the progress: the progress handler finds the disk's state of the same poll.
  service.proxy->ScanDiskSilence([self, generation](uint64_t milliseconds) {
    if (self->Current().second == generation)
      self->m_DiskSilenceMs = static_cast<int64_t>(std::min<uint64_t>(milliseconds, INT64_MAX));
  });
  service.proxy->ScanProgress([self, generation](int64_t done, int64_t total) { self->OnProgress(generation, done, total); });
  // While too many batches wait to be parsed and filed, no more records are asked for, but
  // progress and state are still polled.
  if (m_BatchesWaiting < kMaxBatchesWaiting) {
    service.proxy->handlerScanDeepFile(
        [self](std::string batch) { self->TakeInBatch(std::move(batch), BatchKind::deep); });
    service.proxy->handlerScanDeleteFile(
        [self](std::string batch) { self->TakeInBatch(std::move(batch), BatchKind::deleted); });
  }
  service.proxy->handlerScanState([self, generation](bool complete, std::optional<std::string> text) {
    self->OnState(generation, complete, std::move(text));
  });
}

void NSScanDataManager::OnProgress(uint64_t generation, int64_t done, int64_t total) {
  // A late reply of a replaced connection must not move the offset that a resumption starts from.
  if (Current().second != generation) return;
  m_UnansweredSince = 0;
  m_SilentResumptions = 0;
  m_OffsetPoint = done;
  // 50 of 200 gives 25.0; a total of 0 gives 0.0 instead of dividing by zero.
  double percent = total != 0 ? static_cast<double>(done) / static_cast<double>(total) * 100.0 : 0.0;
  // In order with the records: what the progress reports (and a scan record saves with it) is
  // taken in before it.
  AfterIntake([this, done, total, percent] {
    if (ProgressHandler handler = LockedCopy(m_Mutex, m_HandlerScanProgress))
      handler(done, total, static_cast<float>(percent), 100.0f);
  });
}

void NSScanDataManager::OnState(uint64_t generation, bool complete, std::optional<std::string> errorText) {
  auto [service, current] = Current();
  if (current != generation || m_Ended) return;
  {
    std::lock_guard lock(m_Mutex);
    m_ScanErrInfo = std::move(errorText);
  }
  if (!complete) {
    m_isComplete = false;
    return;
  }
  // Several polls can report completion; the exchange lets one of them start the drain.
  if (m_Draining.exchange(true) || !service) return;
  // Records buffered just before the service reported completion: one more poll of both kinds,
  // and the completion once both replies were taken in (or none came).
  auto self = shared_from_this();
  // Both reply callbacks hold the guard, so FinishDrain runs when the last copy goes away. By then
  // TakeInBatch has queued the batches that arrived, and AfterIntake puts the completion behind
  // them.
  auto guard = std::make_shared<LastCopyGuard>([self] { self->FinishDrain(); });
  service.proxy->handlerScanDeepFile([self, guard](std::string batch) {
    self->TakeInBatch(std::move(batch), BatchKind::deep);
  });
  service.proxy->handlerScanDeleteFile([self, guard](std::string batch) {
    self->TakeInBatch(std::move(batch), BatchKind::deleted);
  });
}

void NSScanDataManager::FinishDrain() {
  // A loss or ClearData that ended the run first has its own way of reporting completion.
  if (m_Ended.exchange(true)) return;
  // Complete once the last batches are filed.
  AfterIntake([this] {
    m_isComplete = true;
    PostToMainQueue([self = shared_from_this()] { self->CompletionCheck(); });
  });
}

void NSScanDataManager::CompletionCheck() {
  // ClearData or a new run may have reset the flag while this was queued.
  if (!m_isComplete) return;
  std::optional<std::string> text = ScanErrInfo();
  StopTimer();
  CallComplete(text);
}

void NSScanDataManager::TakeInBatch(std::string batch, BatchKind kind) {
  // Taken from any connection of the scan: records of an older one were already forgotten by the
  // service, so they are kept.
  ++m_BatchesWaiting;
  // The count just raised goes down in HandToFiling once the batch's last slice is filed, not when
  // its parsing ends.
  m_Intake->async([self = shared_from_this(), batch = std::move(batch), kind] {
    // Marks the thread for the destructor: if this task drops the last reference, the destructor
    // runs here and must not wait for this very thread to end.
    t_IntakeOf = self.get();
    self->FileBatch(batch, kind);
  });
}

void NSScanDataManager::FileBatch(std::string_view batch, BatchKind kind) {
  // Records go from the text to the filing thread a slice at a time: the intake holds at most a
  // few slices beyond the found files.
  auto records = std::make_shared<RecordSlice>();
  // With 1300 accepted records this hands on 512 and 512, and the call at the end of the method
  // hands on the remaining 276.
  auto handOnWhenFull = [&](size_t held) {
    if (held < kFilingSliceFiles) return;
    HandToFiling(std::move(records), false);
    records = std::make_shared<RecordSlice>();
  };
  if (kind == BatchKind::deep) {
    ForEachDeepScanFileRecord(batch, [&](NSDeepScanFileModel&& parsed) {
      if (!FirstReportOf(parsed)) return;
      records->deep.push_back(std::make_shared<const NSDeepScanFileModel>(std::move(parsed)));
      handOnWhenFull(records->deep.size());
    });
  } else {
    // Copied once, so the whole batch is judged by one filter and m_Mutex is not taken for each
    // record.
    const std::shared_ptr<const GroupFilter> filter = LockedCopy(m_Mutex, m_Filter);
    ForEachDeletedFileRecord(batch, [&](NSDeletedFileModel&& parsed) {
      if (filter && !filter->Accepts(parsed.FileName)) return;
      records->deleted.push_back(std::make_shared<const NSDeletedFileModel>(std::move(parsed)));
      handOnWhenFull(records->deleted.size());
    });
  }
  // Sent even when empty: the last slice triggers the refresh and lowers m_BatchesWaiting. Without
  // it the count would stay up and polling for records would stall at the limit.
  HandToFiling(std::move(records), true);
}

void NSScanDataManager::HandToFiling(std::shared_ptr<RecordSlice> records, bool lastOfBatch) {
  {
    std::unique_lock lock(m_SlicesMutex);
    // Blocks the intake thread while too many slices are unfiled, which bounds the parsed records
    // in memory. A filing task must therefore not wait for the intake.
    m_SliceFiled.wait(lock, [this] { return m_SlicesWaiting < kMaxSlicesWaiting; });
    ++m_SlicesWaiting;
  }
  m_Filing->async([self = shared_from_this(), records = std::move(records), lastOfBatch] {
    t_IntakeOf = self.get();
    FilingSlice slice = self->BeginFiling(!records->deep.empty());
    slice.filter = nullptr;  // the intake kept only what the filter accepts
    for (auto& record : records->deleted) self->AddToSlice(slice, std::move(record));
    for (auto& record : records->deep) self->AddToSlice(slice, std::move(record));
    self->FileSliceNow(slice);
    {
      std::lock_guard lock(self->m_SlicesMutex);
      // Lowered under m_SlicesMutex, so the intake cannot miss the change between testing its
      // condition and going to sleep.
      --self->m_SlicesWaiting;
    }
    self->m_SliceFiled.notify_one();
    if (!lastOfBatch) return;
    if (RefreshHandler refresh = LockedCopy(self->m_Mutex, self->m_HandlerScanRefresh)) refresh();
    --self->m_BatchesWaiting;
  });
}

void NSScanDataManager::AfterIntake(std::function<void()> work) {
  // After every batch queued before it is read and filed.
  m_Intake->async([self = shared_from_this(), work = std::move(work)]() mutable {
    t_IntakeOf = self.get();
    // This second hop is queued only after the earlier batches have been parsed, so it stands
    // behind the slices they handed on.
    self->m_Filing->async([self, work = std::move(work)] {
      t_IntakeOf = self.get();
      work();
    });
  });
}

bool NSScanDataManager::FirstReportOf(const NSDeepScanFileModel& record) {
  std::lock_guard lock(m_Mutex);
  // insert reports false for a position already present, so repeats, as after a resumption, are
  // dropped. Base 4096 with Offset 512 and Base 4608 with Offset 0 count as the same position,
  // 4608.
  return m_DeepPositions.insert(DevicePosition(record)).second;
}

// ---- intake

void NSScanDataManager::ScanDeleteFileData(std::shared_ptr<const NSDeletedFileModel> record) {
  // A single record takes the same steps as a slice, but on the calling thread. The filter from
  // BeginFiling applies here, as no intake has checked the record.
  FilingSlice slice = BeginFiling(false);
  AddToSlice(slice, std::move(record));
  FileSliceNow(slice);
}

void NSScanDataManager::ScanDeepFileData(std::shared_ptr<const NSDeepScanFileModel> record) {
  FilingSlice slice = BeginFiling(true);
  AddToSlice(slice, std::move(record));
  FileSliceNow(slice);
}

NSScanDataManager::FilingSlice NSScanDataManager::BeginFiling(bool deep) {
  FilingSlice slice;
  slice.deep = deep;
  slice.files.reserve(kFilingSliceFiles);
  // One locked read of what filing needs, so the slice works with a consistent set of results,
  // root folder and handler even if a setter runs meanwhile.
  std::lock_guard lock(m_Mutex);
  if (!deep) slice.filter = m_Filter;
  slice.results = m_Results;
  slice.rootDir = m_RootDir;
  slice.handler = m_HandlerScanFileInfo;
  return slice;
}

void NSScanDataManager::AddToSlice(FilingSlice& slice, std::shared_ptr<const NSDeletedFileModel> record) {
  if (!record) return;
  if (slice.filter && !slice.filter->Accepts(record->FileName)) return;
  slice.files.push_back(m_EScanMode == EScanModeFormatted ? NSFileData::CreateForm(std::move(record))
                                                          : NSFileData::CreateDelete(std::move(record)));
  if (slice.files.size() >= kFilingSliceFiles) FileSliceNow(slice);
}

void NSScanDataManager::AddToSlice(FilingSlice& slice, std::shared_ptr<const NSDeepScanFileModel> record) {
  if (!record) return;
  // Built before the next line moves record away.
  std::string folder = NSFileData::DeepFolderPath(m_Settings->International(), record->Extname);
  slice.files.push_back(NSFileData::CreateDeep(std::move(record), std::move(folder)));
  if (slice.files.size() >= kFilingSliceFiles) FileSliceNow(slice);
}

void NSScanDataManager::FileSliceNow(FilingSlice& slice) {
  if (slice.files.empty()) return;
  if (slice.deep) {
    // A carved file is named by its extension and its number in the result.
    slice.results->FileSlice(slice.files, slice.rootDir, [](NSFileData& made, int64_t number) {
      const std::shared_ptr<const NSDeepScanFileModel>& record = made.DeepScanFile();
      // For a record with Extname jpg that becomes the 42nd file, CreateFileName receives ".jpg"
      // and 42.
      if (record) made.setFileName(MyExtensions::CreateFileName("." + record->Extname, static_cast<uint64_t>(number)));
    });
  } else {
    slice.results->FileSlice(slice.files, slice.rootDir);
  }
  // FileSlice has released the result lock by now, so the handler can read the lists without
  // blocking on it.
  if (slice.handler)
    for (const NSFileDataPtr& file : slice.files) slice.handler(file);
  slice.files.clear();
}

void NSScanDataManager::AddTypeList(const NSFileDataPtr& file) { Results()->AddTypeList(file); }
void NSScanDataManager::AddTimeList(const NSFileDataPtr& file) { Results()->AddTimeList(file); }
void NSScanDataManager::AddPathList(const NSFileDataPtr& file) {
  std::string rootDir;
  {
    std::lock_guard lock(m_Mutex);
    rootDir = m_RootDir;
  }
  Results()->AddPathList(file, rootDir);
}

// ---- stop, pause, clear

void NSScanDataManager::setIsStop(bool stop) {
  m_isStop = stop;
  if (stop)
    if (ScanServiceConnection service = Current().first) service.proxy->ScanStop();
  // Runs on the caller's thread, without waiting for batches still queued.
  CallComplete(std::nullopt);
}

void NSScanDataManager::setIsPause(bool pause) {
  m_isPause = pause;
  if (ScanServiceConnection service = Current().first) {
    if (pause) service.proxy->ScanPause();
    else service.proxy->ResumeScan();
  }
}

void NSScanDataManager::ClearData() {
  ScanServiceConnection dropped;
  {
    std::lock_guard lock(m_Mutex);
    // Makes progress and state replies still on the way count as stale, although no new connection
    // is opened.
    ++m_Generation;
    dropped = std::move(m_Connection);
    m_Connection = {};
  }
  // The service goes on reading the disk for a connection that just goes away: stop it first.
  if (dropped) dropped.proxy->ScanStop();
  DropScanServiceConnection(std::move(dropped));
  m_Ended = true;
  StopTimer();
  m_OffsetPoint = 0;
  // With the connection taken out above, this call and the next have no service to send to;
  // setIsStop still runs the completion handler.
  setIsStop(false);
  setIsPause(false);
  m_isComplete = false;
  // Locked only now, since setIsStop and setIsPause take m_Mutex themselves.
  std::lock_guard lock(m_Mutex);
  m_ScanErrInfo.reset();
}

void NSScanDataManager::CallComplete(const std::optional<std::string>& text) {
  if (CompleteHandler handler = LockedCopy(m_Mutex, m_HandlerScanComplete)) handler(text);
}

// ---- timer (main thread)

void NSScanDataManager::StartTimer() {
  StopTimer();
  m_Timer = new QTimer();
  // Seconds become milliseconds: 0.2 for a volume scan polls every 200 ms, 3.0 for a new deep scan
  // every 3000 ms.
  m_Timer->setInterval(static_cast<int>(m_fTime * 1000.0));
  // The running timer keeps the driver alive until it is stopped.
  QObject::connect(m_Timer, &QTimer::timeout, [self = shared_from_this()] { self->ScanningCommunicationTimerEvent(); });
  m_Timer->start();
}

void NSScanDataManager::StopTimer() { DisposeTimer(m_Timer); }

void NSScanDataManager::StopTimerOnMainQueue() {
  PostToMainQueue([self = shared_from_this()] { self->StopTimer(); });
}

// ---- getters

std::shared_ptr<NSResultTrees> NSScanDataManager::Results() const { return LockedCopy(m_Mutex, m_Results); }
int64_t NSScanDataManager::StartPoint() const { return LockedCopy(m_Mutex, m_StartPoint); }
int64_t NSScanDataManager::EndPoint() const { return LockedCopy(m_Mutex, m_EndPoint); }
int64_t NSScanDataManager::ReadBlockSize() const { return LockedCopy(m_Mutex, m_ReadBlockSize); }
int64_t NSScanDataManager::ScanBlockSize() const { return LockedCopy(m_Mutex, m_ScanBlockSize); }
std::vector<std::string> NSScanDataManager::ScanFileType() const { return LockedCopy(m_Mutex, m_ScanFileType); }
std::optional<std::string> NSScanDataManager::ScanErrInfo() const { return LockedCopy(m_Mutex, m_ScanErrInfo); }
// Results() takes m_Mutex just to copy the pointer; the list is then copied under the trees' own
// lock. The copied pointer keeps those trees alive if InputScanFile replaces them meanwhile.
NSFileList NSScanDataManager::AllScanFileList() const { return Results()->AllScanFileList(); }
int64_t NSScanDataManager::AllFileNum() const { return Results()->AllFileNum(); }
NSResultTrees::PathRoots NSScanDataManager::PathList() const { return Results()->PathList(); }
NSResultTrees::TimeRoots NSScanDataManager::TimeList() const { return Results()->TimeList(); }
NSResultTrees::TypeRoots NSScanDataManager::TypeList() const { return Results()->TypeList(); }
