#include "NSFileRecoveryManager.h"

#include "RawDevice.h"

#include "LastCopyGuard.h"
#include "MainQueue.h"
#include "RecoveryFailure.h"
#include "RecoveryPartName.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {
constexpr const char* kRecoveryRole = "数据恢复服务";

// A service lost while it wrote under the part name cannot remove it; its client does.
void RemovePartOf(const std::optional<std::string>& savePath) {
  if (savePath && !savePath->empty()) ::unlink(RecoveryPartPath(*savePath).c_str());
}
}  // namespace

const char* NSFileRecoveryManager::FailureReasonKey(const std::optional<std::string>& failure) {
  if (failure && (*failure == kAccessFailure || *failure == kServiceSilent)) return "RecoverWhyServiceLost";
  if (failure && *failure == kServiceNotEnded) return "RecoverWhyServiceNotEnded";
  switch (ReasonOfRecoveryFailure(failure)) {
    case RecoveryFailureReason::TargetFull:
      return "RecoverWhyTargetFull";
    case RecoveryFailureReason::TargetReadOnly:
      return "RecoverWhyTargetReadOnly";
    case RecoveryFailureReason::SourceUnreadable:
      return "RecoverWhySourceUnreadable";
    case RecoveryFailureReason::None:
    case RecoveryFailureReason::Other:
      break;
  }
  return "RecoverWhyOther";
}

std::shared_ptr<NSFileRecoveryManager> NSFileRecoveryManager::Create() {
  std::shared_ptr<NSFileRecoveryManager> client(new NSFileRecoveryManager());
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

void NSFileRecoveryManager::setServiceAnswerLimit(std::chrono::milliseconds limit) { m_AnswerLimitMs = limit.count(); }

void NSFileRecoveryManager::Send(Request request) {
  std::lock_guard sending(m_SendMutex);
  bool reconnect = false;
  {
    std::lock_guard lock(m_Mutex);
    reconnect = m_GaveUp;
  }
  if (reconnect) InitXPC();
  ScanServiceConnection service;
  bool arm = false;
  bool fail = false;
  {
    std::lock_guard lock(m_Mutex);
    m_Request = request;
    ++m_RequestId;
    service = m_Connection;
    if (!service) {
      // Only a reopening under way will send it; with none the request could never end.
      fail = !m_ReopenPending;
    } else if (!m_PollArmed) {
      m_PollArmed = arm = true;
    }
  }
  if (fail) {
    End(std::string(kAccessFailure));
    return;
  }
  if (!service) return;
  if (arm) PostToMainQueue([self = shared_from_this()] { self->StartTimer(); });
  if (request.deep) {
    NoteDeviceReadByName(request.deep->VolumeName);
    service.proxy->SaveDeepScanFile(request.deep->JsonData(), request.savePath);
  } else if (request.deleted) {
    std::string bsdName, rootDir, kind, volumeType;
    if (request.disk) {
      bsdName = request.disk->DAMediaBSDName().toStdString();
      rootDir = request.disk->GetRootDir().toStdString();
      kind = request.disk->DAVolumeKind().toStdString();
      volumeType = request.disk->DAVolumeType().toStdString();
    }
    NoteDeviceReadByName(bsdName);
    service.proxy->SaveDeleteScanFile(request.deleted->JsonData(), request.savePath, bsdName, rootDir, kind,
                                      volumeType, static_cast<uint64_t>(request.scanMode));
  }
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
    End(std::string(kAccessFailure));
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
  uint64_t requestId = 0;
  {
    std::lock_guard lock(m_Mutex);
    if (!m_Request) return;
    requestId = m_RequestId;
    service = std::move(m_Connection);
    m_Connection = {};
    m_GaveUp = true;
    m_ReopenPending = false;
    lostSave = m_Request->savePath;
  }
  // Ended before its part is removed, so that it creates nothing after; its unnamed file goes
  // with it. A service that runs on may still name the file: the save is not called stopped.
  const bool ended = EndHungScanService(service);
  RemovePartOf(lostSave);
  DropScanServiceConnection(std::move(service));
  End(std::string(ended ? text : kServiceNotEnded), requestId);
}

void NSFileRecoveryManager::OnSaveState(uint64_t requestId, uint64_t total, uint64_t done,
                                        std::optional<std::string> text, bool finished) {
  ProgressHandler progress;
  {
    std::lock_guard lock(m_Mutex);
    // A poll sent for an earlier save (or before this one was sent again) says nothing of this one.
    if (requestId != m_RequestId || !m_Request) return;
    if (!finished) progress = m_HandlerProgress;
  }
  if (finished) End(text);
  else if (progress) progress(total, done);
}

void NSFileRecoveryManager::End(const std::optional<std::string>& text, std::optional<uint64_t> onlyRequest) {
  EndHandler handler;
  bool disarm = false;
  {
    std::lock_guard lock(m_Mutex);
    if (onlyRequest && (*onlyRequest != m_RequestId || !m_Request)) return;  // it ended meanwhile
    m_Request.reset();
    ++m_RequestId;
    disarm = m_PollArmed;
    m_PollArmed = false;
    handler = m_Handler;
  }
  if (disarm) PostToMainQueue([self = shared_from_this()] { self->StopTimer(); });
  if (handler) handler(text);
}

void NSFileRecoveryManager::OnInterrupted(uint64_t generation) {
  std::fprintf(stderr, "【日志】[XPC恢复数据] - 异常崩溃\n");
  std::optional<std::string> lostSave;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_Generation || !m_Connection) return;
    DropScanServiceConnection(std::move(m_Connection));
    m_Connection = {};
    m_ReopenPending = true;
    if (m_Request) lostSave = m_Request->savePath;
  }
  RemovePartOf(lostSave);
  std::weak_ptr<NSFileRecoveryManager> weak = weak_from_this();
  PostToMainQueue([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->InitXPC();
    std::optional<Request> again;
    {
      std::lock_guard lock(self->m_Mutex);
      again = self->m_Request;
    }
    if (!again) return;
    std::fprintf(stderr, "%s\n", again->deep ? "【日志】[XPC恢复数据] 深度文件，重新恢复"
                                             : "【日志】[XPC恢复数据] 误删除文件，重新恢复");
    self->Send(std::move(*again));
  });
}

void NSFileRecoveryManager::OnInvalidated(uint64_t generation) {
  bool outstanding = false;
  std::optional<std::string> lostSave;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_Generation || !m_Connection) return;
    DropScanServiceConnection(std::move(m_Connection));
    m_Connection = {};
    m_ReopenPending = false;
    outstanding = m_Request.has_value();
    if (m_Request) lostSave = m_Request->savePath;
  }
  RemovePartOf(lostSave);
  std::fprintf(stderr, "【日志】[XPC恢复数据] XPC访问失败\n");
  // The service cannot be reached: a request outstanding would otherwise poll for ever.
  if (outstanding) End(std::string(kAccessFailure));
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
  // A new save is polled quickly again: small files end within a few milliseconds.
  m_SaveTimer->start(kFirstPollMs);
}

void NSFileRecoveryManager::StopTimer() {
  {
    std::lock_guard lock(m_Mutex);
    if (m_PollArmed) return;  // re-armed by a newer request meanwhile
  }
  DisposeTimer(m_SaveTimer);
}
