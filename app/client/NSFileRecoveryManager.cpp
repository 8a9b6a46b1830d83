#include "NSFileRecoveryManager.h"

#include "RawDevice.h"

#include "LastCopyGuard.h"
#include "LostSave.h"
#include "MainQueue.h"
#include "RecoveryFailure.h"
#include "RecoveryPartName.h"
#include "RunWithin.h"
#include "UserFileRights.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {
constexpr const char* kRecoveryRole = "数据恢复服务";
// How long an abrupt end waits for the removal of the part files on a target that may not answer.
constexpr auto kAbruptPartRemoval = std::chrono::milliseconds(500);

}  // namespace

bool NSFileRecoveryManager::SavedWhole(const Request& request) const {
  // The run picked a name nothing had, and a service gives a file its name only once it is whole:
  // the file there is the save done, its answer lost with its service, when it is one the save
  // could have made (LostSave.h).
  SentSave save{request.savePath, 0, m_Owner ? m_Owner->uid : ::geteuid(), request.sent};
  if (request.deep)
    save.size = request.deep->FileSize;
  else if (request.deleted)
    save.size = request.deleted->FileSize;
  else
    return false;
  return LostSaveNamed(save);
}

const char* NSFileRecoveryManager::FailureReasonKey(const std::optional<std::string>& failure) {
  if (failure && (*failure == kAccessFailure || *failure == kServiceSilent)) return "RecoverWhyServiceLost";
  if (failure && *failure == kServiceNotEnded) return "RecoverWhyServiceNotEnded";
  if (failure && *failure == kServiceEnded) return "RecoverWhyServiceEnded";
  switch (ReasonOfRecoveryFailure(failure)) {
    case RecoveryFailureReason::TargetFull:
      return "RecoverWhyTargetFull";
    case RecoveryFailureReason::TargetReadOnly:
      return "RecoverWhyTargetReadOnly";
    case RecoveryFailureReason::TargetNotPermitted:
      return "RecoverWhyTargetNotPermitted";
    case RecoveryFailureReason::NameRefused:
      return "RecoverWhyNameRefused";
    case RecoveryFailureReason::FolderNameRefused:
      return "RecoverWhyFolderNameRefused";
    case RecoveryFailureReason::PathTooLong:
      return "RecoverWhyPathTooLong";
    case RecoveryFailureReason::NotReplaceable:
      return "RecoverWhyNotReplaceable";
    case RecoveryFailureReason::SourceUnreadable:
      return "RecoverWhySourceUnreadable";
    case RecoveryFailureReason::ServiceBusy:
      return "RecoverWhyServiceBusy";
    case RecoveryFailureReason::FolderReplaced:
      return "RecoverWhyFolderReplaced";
    case RecoveryFailureReason::FolderNotPermitted:
      return "RecoverWhyFolderNotPermitted";
    case RecoveryFailureReason::NameTaken:
      return "RecoverWhyNameTaken";
    case RecoveryFailureReason::FolderNotOpened:
      return "RecoverWhyFolderNotOpened";
    case RecoveryFailureReason::NoDescriptors:
      return "RecoverWhyNoDescriptors";
    case RecoveryFailureReason::None:
    case RecoveryFailureReason::Other:
      break;
  }
  return "RecoverWhyOther";
}

std::shared_ptr<NSFileRecoveryManager> NSFileRecoveryManager::Create(Writer writer) {
  std::shared_ptr<NSFileRecoveryManager> client(
      new NSFileRecoveryManager(writer == Writer::forUser ? foundation::DesktopFileUser() : std::nullopt));
  client->InitXPC();
  return client;
}

NSFileRecoveryManager::~NSFileRecoveryManager() { DropScanServiceConnection(std::move(m_Connection)); }

void NSFileRecoveryManager::setHandler(EndHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_Handler = std::move(handler);
}

void NSFileRecoveryManager::setHandlerProgress(ProgressHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerProgress = std::move(handler);
}

void NSFileRecoveryManager::InitXPC() {
  // The connection starts its threads and the service here: they must not take the rights of a
  // user the calling thread writes for.
  const foundation::WithOwnRights own;
  std::weak_ptr<NSFileRecoveryManager> weak = weak_from_this();
  ScanServiceConnection service;
  {
    std::lock_guard lock(m_Mutex);
    uint64_t generation = ++m_Generation;
    service = MakeScanServiceConnection(
        [weak, generation] {
          if (auto self = weak.lock()) self->OnInterrupted(generation);
        },
        [weak, generation] {
          if (auto self = weak.lock()) self->OnInvalidated(generation);
        });
    m_Connection = service;
    m_ReopenPending = false;
    m_GaveUp = false;
  }
  SayHello(service, kRecoveryRole, true);
}

void NSFileRecoveryManager::setRunFolder(std::shared_ptr<const RecoveryRunFolder> folder) {
  std::lock_guard lock(m_Mutex);
  m_RunFolder = std::move(folder);
}

void NSFileRecoveryManager::RemovePartsOf(const std::vector<std::string>& savePaths) const {
  std::vector<std::string> parts;
  for (const std::string& path : savePaths)
    if (!path.empty()) parts.push_back(RecoveryPartPath(path));
  if (parts.empty()) return;
  std::shared_ptr<const RecoveryRunFolder> folder;
  {
    std::lock_guard lock(m_Mutex);
    folder = m_RunFolder;
  }
  std::vector<std::string> elsewhere;
  for (const std::string& part : parts)
    if (!folder || !folder->Holds(part)) elsewhere.push_back(part);
  if (folder) folder->RemoveFiles(parts);
  RemoveFilesAs(elsewhere, m_Owner);
}

void NSFileRecoveryManager::SaveDeepFile(std::shared_ptr<const NSDeepScanFileModel> record, std::string savePath) {
  Request request;
  request.deep = std::move(record);
  request.savePath = std::move(savePath);
  Send(std::move(request));
}

void NSFileRecoveryManager::SaveDeleteFile(std::shared_ptr<const NSDeletedFileModel> record, NSDiskModelPtr diskInfo,
                                           int64_t scanMode, std::string savePath) {
  Request request;
  request.deleted = std::move(record);
  request.disk = std::move(diskInfo);
  request.scanMode = scanMode;
  request.savePath = std::move(savePath);
  Send(std::move(request));
}

bool NSFileRecoveryManager::Reopening() const {
  std::lock_guard lock(m_Mutex);
  return m_ReopenPending;
}

void NSFileRecoveryManager::setServiceAnswerLimit(std::chrono::milliseconds limit) { m_AnswerLimitMs = limit.count(); }

bool NSFileRecoveryManager::Arm() {
  if (m_PollArmed) return false;
  m_PollArmed = true;
  return true;
}

NSFileRecoveryManager::Route NSFileRecoveryManager::RouteSave(const std::function<bool()>& note,
                                                              ScanServiceConnection& service) {
  bool reconnect = false;
  {
    std::lock_guard lock(m_Mutex);
    reconnect = m_GaveUp;
  }
  if (reconnect) InitXPC();
  bool arm = false;
  {
    std::lock_guard lock(m_Mutex);
    if (!note()) return Route::none;
    service = m_Connection;
    // Only a reopening under way will send it; with none the save could never end.
    if (!service) return m_ReopenPending ? Route::later : Route::fail;
    arm = Arm();
  }
  if (arm) PostToMainQueue([self = shared_from_this()] { self->StartTimer(); });
  return Route::send;
}

std::optional<std::string> NSFileRecoveryManager::NoteFirstSending(Request& request) {
  if (request.sent.tv_sec != 0) return std::nullopt;
  request.sent = SaveSendTime();
  if (request.folder) return std::nullopt;
  int error = 0;
  request.folder = HoldSaveFolder(request.savePath, &error);
  if (request.folder) return std::nullopt;
  // Never sent without the folder's identity: the service would follow the path wherever it led.
  std::fprintf(stderr, "【日志】[XPC恢复数据] 无法打开目标文件夹: %s\n", std::strerror(error));
  return std::string(FolderFailureText(error, kRecoveryFolderNotOpened));
}

void NSFileRecoveryManager::Send(Request request) {
  if (const std::optional<std::string> refused = NoteFirstSending(request)) {
    EndHandler handler;
    {
      std::lock_guard lock(m_Mutex);
      handler = m_Handler;
    }
    if (handler) handler(refused);
    return;
  }
  std::lock_guard sending(m_SendMutex);
  ScanServiceConnection service;
  uint64_t requestId = 0;
  const Route route = RouteSave(
      [&] {
        m_Request = request;
        requestId = ++m_RequestId;
        return true;
      },
      service);
  if (route == Route::fail) End(std::string(kAccessFailure), requestId);
  if (route == Route::send) SendSave(service, request, nullptr);
}

void NSFileRecoveryManager::SendSave(const ScanServiceConnection& service, const Request& request,
                                     SovrenSaveStateReply reply) const {
  // Each save names its owner (0: the service's own rights): a connection may open a new socket
  // unseen after a loss, and what a socket was told would not reach it.
  const uint64_t uid = m_Owner ? m_Owner->uid : 0;
  const uint64_t gid = m_Owner ? m_Owner->gid : 0;
  // Every save carries the identity of its folder (NoteFirstSending): none is sent without.
  const auto device = static_cast<uint64_t>(request.folder->identity.device);
  const auto inode = static_cast<uint64_t>(request.folder->identity.inode);
  if (request.deep) {
    NoteDeviceReadByName(request.deep->VolumeName);
    service.proxy->SaveDeepScanFileInFolder(request.deep->JsonData(), request.savePath, uid, gid, device, inode,
                                            std::move(reply));
  } else if (request.deleted) {
    std::string bsdName, rootDir, kind, volumeType;
    if (request.disk) {
      bsdName = request.disk->DAMediaBSDName().toStdString();
      rootDir = request.disk->GetRootDir().toStdString();
      kind = request.disk->DAVolumeKind().toStdString();
      volumeType = request.disk->DAVolumeType().toStdString();
    }
    NoteDeviceReadByName(bsdName);
    const auto mode = static_cast<uint64_t>(request.scanMode);
    service.proxy->SaveDeleteScanFileInFolder(request.deleted->JsonData(), request.savePath, bsdName, rootDir, kind,
                                              volumeType, mode, uid, gid, device, inode, std::move(reply));
  }
}

void NSFileRecoveryManager::SaveDeepFileWithEnd(std::shared_ptr<const NSDeepScanFileModel> record, std::string savePath,
                                                EndHandler end, std::optional<SaveFolderHold> into) {
  Request request;
  request.deep = std::move(record);
  request.savePath = std::move(savePath);
  request.folder = std::move(into);
  uint64_t id = 0;
  {
    std::lock_guard lock(m_Mutex);
    id = ++m_LastFlight;
  }
  SendFlight(id, std::move(request), std::move(end));
}

void NSFileRecoveryManager::SaveDeleteFileWithEnd(std::shared_ptr<const NSDeletedFileModel> record,
                                                  NSDiskModelPtr diskInfo, int64_t scanMode, std::string savePath,
                                                  EndHandler end, std::optional<SaveFolderHold> into) {
  Request request;
  request.deleted = std::move(record);
  request.disk = std::move(diskInfo);
  request.scanMode = scanMode;
  request.savePath = std::move(savePath);
  request.folder = std::move(into);
  uint64_t id = 0;
  {
    std::lock_guard lock(m_Mutex);
    id = ++m_LastFlight;
  }
  SendFlight(id, std::move(request), std::move(end));
}

// Also sends a flight again after its service was lost: `id` keeps its place.
void NSFileRecoveryManager::SendFlight(uint64_t id, Request request, EndHandler end) {
  if (const std::optional<std::string> refused = NoteFirstSending(request)) {
    if (end) end(refused);
    return;
  }
  std::lock_guard sending(m_SendMutex);
  ScanServiceConnection service;
  bool stopped = false;
  const Route route = RouteSave(
      [&] {
        if (end) m_Flights[id] = Flight{request, std::move(end)};
        const auto flight = m_Flights.find(id);
        if (flight == m_Flights.end()) return false;  // ended meanwhile
        // Stopped while it waited for a reopening: a save sent again would be written after Stop.
        stopped = flight->second.stopped;
        return !stopped;
      },
      service);
  if (stopped) OnFlightEnd(id, std::string(kRecoveryStopped));
  if (route == Route::fail) OnFlightEnd(id, std::string(kAccessFailure));
  if (route != Route::send) return;  // a reopening under way sends it
  // The pending answer must not keep the manager alive (see SaveTimerEvent).
  std::weak_ptr<NSFileRecoveryManager> weak = weak_from_this();
  SendSave(service, request, [weak, id](uint64_t, uint64_t, std::optional<std::string> text, bool) {
    if (auto self = weak.lock()) self->OnFlightEnd(id, std::move(text));
  });
}

std::optional<std::string> NSFileRecoveryManager::FlightEndText(const Flight& flight, std::optional<std::string> text) {
  if (!flight.serviceEnded || !text) return text;
  // After a stop, a new service that could not be ended is how the stop ended the save.
  if (*text == kRecoveryStopped || *text == kAccessFailure || (flight.stopped && *text == kServiceNotEnded))
    return std::string(kServiceEnded);
  return text;
}

void NSFileRecoveryManager::OnFlightEnd(uint64_t id, std::optional<std::string> text) {
  EndHandler end;
  bool disarm = false;
  {
    std::lock_guard lock(m_Mutex);
    const auto flight = m_Flights.find(id);
    if (flight == m_Flights.end()) return;  // ended already (given up)
    text = FlightEndText(flight->second, std::move(text));
    end = std::move(flight->second.end);
    m_Flights.erase(flight);
    if (!Busy() && m_PollArmed) {
      m_PollArmed = false;
      disarm = true;
    }
  }
  if (disarm) PostToMainQueue([self = shared_from_this()] { self->StopTimer(); });
  if (end) end(text);
}

void NSFileRecoveryManager::EndFlights(const std::optional<std::string>& text) {
  std::map<uint64_t, Flight> flights;
  bool disarm = false;
  {
    std::lock_guard lock(m_Mutex);
    flights.swap(m_Flights);
    if (!Busy() && m_PollArmed) {
      m_PollArmed = false;
      disarm = true;
    }
  }
  if (disarm) PostToMainQueue([self = shared_from_this()] { self->StopTimer(); });
  std::vector<std::string> lost;
  for (const auto& [id, flight] : flights) lost.push_back(flight.request.savePath);
  RemovePartsOf(lost);
  for (auto& [id, flight] : flights)
    if (flight.end) flight.end(SavedWhole(flight.request) ? std::nullopt : FlightEndText(flight, text));
}

void NSFileRecoveryManager::RequestStop() {
  ScanServiceConnection service;
  bool reopening = false;
  std::optional<uint64_t> stoppedRequest;
  {
    std::lock_guard lock(m_Mutex);
    service = m_Connection;
    reopening = m_ReopenPending;
    for (auto& [id, flight] : m_Flights) flight.stopped = true;
    if (m_Request) stoppedRequest = m_StoppedRequest = m_RequestId;
  }
  if (service) service.proxy->SaveStop();
  if (!reopening) return;
  // Nothing runs while the connection is reopened: the saves waiting for it end here.
  std::vector<uint64_t> waiting;
  {
    std::lock_guard lock(m_Mutex);
    for (const auto& [id, flight] : m_Flights)
      if (flight.stopped) waiting.push_back(id);
  }
  for (const uint64_t id : waiting) OnFlightEnd(id, std::string(kRecoveryStopped));
  if (stoppedRequest) End(std::string(kRecoveryStopped), *stoppedRequest);
}

void NSFileRecoveryManager::SaveTimerEvent() {
  // Each tick waits twice as long as the one before, up to the one-second poll of a long save.
  if (m_SaveTimer && m_SaveTimer->interval() < kPollMs)
    m_SaveTimer->setInterval(std::min(m_SaveTimer->interval() * 2, kPollMs));
  std::unique_lock sending(m_SendMutex);
  ScanServiceConnection service;
  uint64_t requestId = 0;
  uint64_t generation = 0;
  bool ask = false;
  bool single = false;
  bool reopening = false;
  const std::chrono::milliseconds limit(m_AnswerLimitMs.load());
  {
    std::lock_guard lock(m_Mutex);
    if (!m_PollArmed) return;
    const auto now = std::chrono::steady_clock::now();
    if (m_PollOutstanding) {
      // The service owes an answer since that poll went out, or since it last said it lives.
      ask = now - m_PollSent > ServiceAnswerWatch::AskAfter(limit);
      if (!ask) return;
      service = m_Connection;
      generation = m_Generation;
    } else {
      service = m_Connection;
      requestId = m_RequestId;
      single = m_Request.has_value();
      reopening = m_ReopenPending;
      m_PollOutstanding = static_cast<bool>(service);
      m_PollSent = now;
    }
  }
  if (ask) {
    sending.unlock();
    std::weak_ptr<NSFileRecoveryManager> weak = weak_from_this();
    m_Watch.Ask(service, limit, [weak, generation](bool lives) {
      if (auto self = weak.lock()) self->OnLivenessAnswer(generation, lives);
    });
    return;
  }
  if (!service) {
    // Saves wait for the reopening under way, which sends them again, or end when the service
    // cannot be reached (flights then end with the loss).
    if (single && !reopening) End(std::string(kAccessFailure), requestId);
    return;
  }
  // The pending reply must not keep the manager alive: the manager holds the connection that
  // holds the reply, and a manager dropped while a poll is out would never be freed.
  std::weak_ptr<NSFileRecoveryManager> weak = weak_from_this();
  // The poll is outstanding until its callback is gone: answered, or released unanswered when
  // the service declines it or is lost.
  auto outstanding = std::make_shared<LastCopyGuard>([weak] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->m_Mutex);
      self->m_PollOutstanding = false;
    }
  });
  service.proxy->SaveFileHandler(
      [weak, requestId, outstanding](uint64_t total, uint64_t done, std::optional<std::string> text, bool finished) {
        if (auto self = weak.lock()) self->OnSaveState(requestId, total, done, std::move(text), finished);
      });
}

void NSFileRecoveryManager::OnLivenessAnswer(uint64_t generation, bool lives) {
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_Generation || !m_Connection) return;
    if (lives) {
      // A slow save is waited for: its poll's answer is owed from now.
      m_PollSent = std::chrono::steady_clock::now();
      return;
    }
  }
  std::fprintf(stderr, "【日志】[XPC恢复数据] 服务无应答\n");
  GiveUp(kServiceSilent);
}

void NSFileRecoveryManager::StopSave() { GiveUp(kRecoveryStopped); }

void NSFileRecoveryManager::GiveUp(const char* text) {
  ScanServiceConnection service;
  std::optional<std::string> lostSave;
  std::optional<uint64_t> requestId;
  {
    std::lock_guard lock(m_Mutex);
    if (!Busy()) return;
    if (m_Request) {
      requestId = m_RequestId;
      lostSave = m_Request->savePath;
    }
    service = std::move(m_Connection);
    m_Connection = {};
    m_GaveUp = true;
    m_ReopenPending = false;
  }
  // Ended before its part is removed, so that it creates nothing after; its unnamed file goes
  // with it. A service that runs on may still name the file: the save is not called stopped.
  // With no connection (lost, and its reopening not yet made) nothing runs that could be ended.
  const bool ended = !service.connection || EndHungScanService(service);
  if (lostSave) RemovePartsOf({*lostSave});
  DropScanServiceConnection(std::move(service));
  const std::string said = ended ? text : kServiceNotEnded;
  EndFlights(said);
  if (requestId) End(said, *requestId);
}

void NSFileRecoveryManager::EndSavesAtOnce() {
  ScanServiceConnection service;
  std::vector<std::string> saves;
  {
    std::lock_guard lock(m_Mutex);
    service = m_Connection;
    if (m_Request && !m_Request->savePath.empty()) saves.push_back(m_Request->savePath);
    for (const auto& [id, flight] : m_Flights)
      if (!flight.request.savePath.empty()) saves.push_back(flight.request.savePath);
  }
  if (saves.empty()) return;
  // Ended first, so that it creates nothing after its parts go, and closes them, so that the
  // folders they were in can go too. A service that cannot be ended removes them at its own end.
  EndHungScanService(service);
  RunWithin([self = shared_from_this(), saves = std::move(saves)] { self->RemovePartsOf(saves); },
            std::chrono::steady_clock::now() + kAbruptPartRemoval);
}

void NSFileRecoveryManager::OnSaveState(uint64_t requestId, uint64_t total, uint64_t done,
                                        std::optional<std::string> text, bool finished) {
  ProgressHandler progress;
  bool end = false;
  {
    std::lock_guard lock(m_Mutex);
    if (m_Request) {
      // A poll sent for an earlier save (or before this one was sent again) says nothing of this one.
      if (requestId != m_RequestId) return;
      end = finished;
    } else if (m_Flights.empty()) {
      return;
    }
    // Flights end with their own answers: a poll tells only the progress of the file being written.
    if (!finished) progress = m_HandlerProgress;
  }
  if (end)
    End(text, requestId);
  else if (progress)
    progress(total, done);
}

void NSFileRecoveryManager::End(const std::optional<std::string>& text, uint64_t requestId) {
  EndHandler handler;
  bool disarm = false;
  {
    std::lock_guard lock(m_Mutex);
    if (requestId != m_RequestId || !m_Request) return;  // it ended meanwhile
    m_Request.reset();
    ++m_RequestId;
    disarm = m_PollArmed && !Busy();
    if (disarm) m_PollArmed = false;
    handler = m_Handler;
  }
  if (disarm) PostToMainQueue([self = shared_from_this()] { self->StopTimer(); });
  if (handler) handler(text);
}

void NSFileRecoveryManager::OnInterrupted(uint64_t generation) {
  std::fprintf(stderr, "【日志】[XPC恢复数据] - 异常崩溃\n");
  std::optional<std::string> lostSave;
  std::vector<std::string> lostFlights;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_Generation || !m_Connection) return;
    DropScanServiceConnection(std::move(m_Connection));
    m_Connection = {};
    m_ReopenPending = true;
    if (m_Request) lostSave = m_Request->savePath;
    for (auto& [id, flight] : m_Flights) {
      flight.serviceEnded = true;
      lostFlights.push_back(flight.request.savePath);
    }
  }
  if (lostSave) lostFlights.push_back(*lostSave);
  RemovePartsOf(lostFlights);
  std::weak_ptr<NSFileRecoveryManager> weak = weak_from_this();
  PostToMainQueue([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::optional<Request> again;
    std::vector<std::pair<uint64_t, Request>> flights;
    {
      // A flight made from now on finds the new connection and sends itself.
      std::lock_guard sending(self->m_SendMutex);
      {
        // Given up on meanwhile (a stop): its saves ended, and the next save connects anew.
        std::lock_guard lock(self->m_Mutex);
        if (!self->m_ReopenPending) return;
      }
      self->InitXPC();
      std::lock_guard lock(self->m_Mutex);
      // A save stopped meanwhile is not sent again; RequestStop ends it.
      if (self->m_StoppedRequest != self->m_RequestId) again = self->m_Request;
      for (const auto& [id, flight] : self->m_Flights) flights.emplace_back(id, flight.request);
    }
    // Every save not ended is sent again, in its order, but one whose file the lost service
    // named before it went: sent again, it would fail on its own name.
    for (auto& [id, request] : flights) {
      if (self->SavedWhole(request))
        self->OnFlightEnd(id, std::nullopt);
      else
        self->SendFlight(id, std::move(request), nullptr);
    }
    if (!again) return;
    if (self->SavedWhole(*again)) {
      uint64_t requestId = 0;
      {
        std::lock_guard lock(self->m_Mutex);
        requestId = self->m_RequestId;
      }
      self->End(std::nullopt, requestId);
      return;
    }
    std::fprintf(
        stderr, "%s\n",
        again->deep ? "【日志】[XPC恢复数据] 深度文件，重新恢复" : "【日志】[XPC恢复数据] 误删除文件，重新恢复");
    self->Send(std::move(*again));
  });
}

void NSFileRecoveryManager::OnInvalidated(uint64_t generation) {
  std::optional<uint64_t> outstanding;
  std::optional<std::string> lostSave;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_Generation || !m_Connection) return;
    DropScanServiceConnection(std::move(m_Connection));
    m_Connection = {};
    m_ReopenPending = false;
    if (m_Request) {
      outstanding = m_RequestId;
      lostSave = m_Request->savePath;
    }
  }
  if (lostSave) RemovePartsOf({*lostSave});
  std::fprintf(stderr, "【日志】[XPC恢复数据] XPC访问失败\n");
  // The service cannot be reached: a request outstanding would otherwise poll for ever.
  EndFlights(std::string(kAccessFailure));
  if (outstanding) End(std::string(kAccessFailure), *outstanding);
}

void NSFileRecoveryManager::StartTimer() {
  {
    std::lock_guard lock(m_Mutex);
    if (!m_PollArmed) return;  // ended meanwhile
  }
  if (!m_SaveTimer) {
    m_SaveTimer = new QTimer();
    // The armed poll keeps the client alive until it stops.
    QObject::connect(m_SaveTimer, &QTimer::timeout, [self = shared_from_this()] { self->SaveTimerEvent(); });
  }
  // A new single save is polled quickly again: small files end within a few milliseconds. Flights
  // are told their ends: their poll only shows progress and watches for a hang.
  bool single = false;
  {
    std::lock_guard lock(m_Mutex);
    single = m_Request.has_value();
  }
  m_SaveTimer->start(single ? kFirstPollMs : kPollMs);
}

void NSFileRecoveryManager::StopTimer() {
  {
    std::lock_guard lock(m_Mutex);
    if (m_PollArmed) return;  // re-armed by a newer request meanwhile
  }
  DisposeTimer(m_SaveTimer);
}
