#include "FileRequestClient.h"

#include "RawDevice.h"

#include "LastCopyGuard.h"
#include "MainQueue.h"
#include "NSDiskModel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

namespace {

// A handler that runs once: with the answer, or without one when the last copy of the reply
// callback is dropped unanswered (the service was lost, or answered nothing and was ended):
// `unanswered` then, nil values without it; `serviceEnded` in its place when the request's
// connection had been made (it was not closed for good, as one that could not be made is).
template <class... Values>
struct AnswerOnce {
  AnswerOnce(std::function<void(Values...)> handler, FileUnansweredHandler unanswered,
             FileUnansweredHandler serviceEnded = nullptr, std::weak_ptr<NSXPCConnection> connection = {}) {
    struct State {
      State(std::function<void(Values...)> h, FileUnansweredHandler u, FileUnansweredHandler e)
          : handler(std::move(h)), unanswered(std::move(u)), serviceEnded(std::move(e)) {}
      std::function<void(Values...)> handler;
      FileUnansweredHandler unanswered;
      FileUnansweredHandler serviceEnded;
      std::atomic<bool> answered{false};
    };
    auto state = std::make_shared<State>(std::move(handler), std::move(unanswered), std::move(serviceEnded));
    auto guard = std::make_shared<LastCopyGuard>([state, connection = std::move(connection)] {
      if (state->answered.exchange(true)) return;
      // Released while the connection lives on and was made: its service went away meanwhile.
      const std::shared_ptr<NSXPCConnection> held = connection.lock();
      if (state->serviceEnded && (!held || !held->isInvalid()))
        state->serviceEnded();
      else if (state->unanswered)
        state->unanswered();
      else
        state->handler(Values{}...);
    });
    reply = [state, guard](Values... values) {
      if (!state->answered.exchange(true)) state->handler(std::move(values)...);
    };
    // Holds nothing: an answered request lets go of its handler (and what it owes) at once.
    stillOwed = [weak = std::weak_ptr<State>(state)] {
      auto held = weak.lock();
      return held && !held->answered.load();
    };
  }
  std::function<void(Values...)> reply;
  std::function<bool()> stillOwed;
};

// Runs `late` once the limit has passed with the request still owed. The request itself waits on:
// only a service that answers nothing ends it.
void LateAfter(std::chrono::milliseconds limit, std::function<bool()> stillOwed, std::function<void()> late) {
  PostToMainQueue(
      [stillOwed = std::move(stillOwed), late = std::move(late)] {
        if (stillOwed()) late();
      },
      static_cast<int>(limit.count()) + 1);
}

// The data are passed on as they came (moved, never copied): whoever shows the picture decodes it
// once, at the size it shows it.
void AnswerImage(const FileImageHandler& handler, std::optional<PreviewBytes> data, std::optional<std::string> text) {
  const PreviewImageCodec& codec = CurrentPreviewImageCodec();
  if (data) {
    // With data the text is dropped; data that are no picture give nothing.
    if (codec.isImage(*data))
      handler(std::move(data), std::nullopt);
    else
      handler(std::nullopt, std::nullopt);
    return;
  }
  if (text && !text->empty())
    handler(std::nullopt, std::move(text));
  else
    handler(std::nullopt, std::nullopt);
}

bool VolumeNamed(const FileRequestVolume& volume) {
  return !volume.bsdName.empty() && !volume.rootDir.empty() && !volume.kind.empty();
}

}  // namespace

FileRequestVolume VolumeOf(const NSDiskModel* disk, int64_t scanMode) {
  FileRequestVolume volume;
  volume.scanMode = scanMode;
  if (disk == nullptr) return volume;
  volume.bsdName = disk->DAMediaBSDName().toStdString();
  volume.rootDir = disk->GetRootDir().toStdString();
  volume.kind = disk->DAVolumeKind().toStdString();
  volume.volumeType = disk->DAVolumeType().toStdString();
  return volume;
}

std::string DeviceReadFor(const NSFileData& file, const FileRequestVolume& volume) {
  if (!file.DeletedFile() && file.DeepScanFile()) return file.DeepScanFile()->VolumeName;
  return volume.bsdName;
}

FileRequestClient::FileRequestClient(std::string roleName, std::string interruptionLog, bool oneAtATime)
    : m_RoleName(std::move(roleName)), m_InterruptionLog(std::move(interruptionLog)), m_OneAtATime(oneAtATime) {}

FileRequestClient::~FileRequestClient() {
  DropScanServiceConnection(std::move(m_Connection));
  for (Line& line : m_SetAside) DropScanServiceConnection(std::move(line.service));
}

void FileRequestClient::InitXPC() {
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  ScanServiceConnection service;
  {
    std::lock_guard lock(m_Mutex);
    const uint64_t generation = ++m_Generation;
    service = MakeScanServiceConnection(
        [weak, generation] {
          if (auto self = weak.lock()) self->OnLost(generation, true);
        },
        [weak, generation] {
          if (auto self = weak.lock()) self->OnLost(generation, false);
        });
    // A connection that still owes answers is kept until they are in; its requests go on.
    ScanServiceConnection old = std::exchange(m_Connection, service);
    if (old && m_Debt->owed > 0)
      m_SetAside.push_back({std::move(old), m_Debt});
    else
      DropScanServiceConnection(std::move(old));
    m_Debt = std::make_shared<LineDebt>();
    m_Invalid = false;
  }
  SayHello(service, m_RoleName, false);
}

void FileRequestClient::CallOffOwed() {
  std::vector<ScanServiceConnection> owing;
  bool current = false;
  {
    std::lock_guard lock(m_Mutex);
    for (Line& line : m_SetAside) owing.push_back(std::move(line.service));
    m_SetAside.clear();
    current = m_Connection && m_Debt->owed > 0;
    if (current) {
      owing.push_back(std::exchange(m_Connection, {}));
      m_Debt = std::make_shared<LineDebt>();
    }
  }
  for (ScanServiceConnection& service : owing) DropScanServiceConnection(std::move(service));
  if (current) InitXPC();
}

bool FileRequestClient::isConnected() const {
  std::lock_guard lock(m_Mutex);
  return static_cast<bool>(m_Connection);
}

void FileRequestClient::OnLost(uint64_t generation, bool reopen) {
  if (reopen && !m_InterruptionLog.empty()) std::fprintf(stderr, "%s\n", m_InterruptionLog.c_str());
  ScanServiceConnection lost;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_Generation || !m_Connection) return;
    // The loss released every request sent before it, and their debts went with them. What is
    // still owed was made since, while the loss was being told: the connection sends it on a
    // connection it makes anew, and is kept until it is answered.
    if (m_Debt->owed > 0)
      m_SetAside.push_back({std::move(m_Connection), m_Debt});
    else
      lost = std::move(m_Connection);
    m_Connection = {};
    m_Debt = std::make_shared<LineDebt>();
    // A service that could not be started is tried again by a request once its wait has passed,
    // never in a loop.
    m_Invalid = !reopen;
    if (!reopen) {
      m_StartWait = m_StartWait.count() == 0 ? kFirstStartWait : std::min(m_StartWait * 2, kLongestStartWait);
      m_NextStart = std::chrono::steady_clock::now() + m_StartWait;
    }
  }
  DropScanServiceConnection(std::move(lost));
  if (!reopen) return;
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  PostToMainQueue([weak] {
    if (auto self = weak.lock()) self->InitXPC();
  });
}

void FileRequestClient::Reached() {
  std::lock_guard lock(m_Mutex);
  m_StartWait = std::chrono::milliseconds(0);
}

void FileRequestClient::setServiceAnswerLimit(std::chrono::milliseconds limit) {
  m_AnswerLimitMs = limit.count();
  uint64_t check = 0;
  {
    std::lock_guard lock(m_Mutex);
    if (m_Owed == 0) return;
    check = ++m_Check;
  }
  PostCheck(check, ServiceAnswerWatch::AskAfter(limit));
}

void FileRequestClient::PostCheck(uint64_t check, std::chrono::milliseconds after) {
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  PostToMainQueue(
      [weak, check] {
        if (auto self = weak.lock()) self->CheckAnswers(check);
      },
      static_cast<int>(after.count()) + 1);
}

uint64_t FileRequestClient::OweLocked(LineDebt& line) {
  ++line.owed;
  if (m_Owed++ != 0) return 0;
  m_OwedSince = std::chrono::steady_clock::now();
  return ++m_Check;
}

std::shared_ptr<LastCopyGuard> FileRequestClient::AnsweredGuard(const std::shared_ptr<LineDebt>& line) {
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  return std::make_shared<LastCopyGuard>([weak, line] {
    if (auto self = weak.lock()) self->Answered(line);
  });
}

void FileRequestClient::Answered(const std::shared_ptr<LineDebt>& line) {
  ScanServiceConnection done;
  {
    std::lock_guard lock(m_Mutex);
    if (m_Owed > 0) --m_Owed;
    // The service lives: what it still owes counts from now.
    m_OwedSince = std::chrono::steady_clock::now();
    if (line->owed > 0 && --line->owed == 0) {
      line->late = false;
      // A connection set aside has nothing more to answer.
      auto aside = std::find_if(m_SetAside.begin(), m_SetAside.end(), [&](const Line& l) { return l.debt == line; });
      if (aside != m_SetAside.end()) {
        done = std::move(aside->service);
        m_SetAside.erase(aside);
      }
    }
  }
  DropScanServiceConnection(std::move(done));
}

void FileRequestClient::Late(const std::shared_ptr<LineDebt>& line) {
  std::lock_guard lock(m_Mutex);
  if (line->owed > 0) line->late = true;
}

void FileRequestClient::CheckAnswers(uint64_t check) {
  const std::chrono::milliseconds limit(m_AnswerLimitMs.load());
  const std::chrono::milliseconds askAfter = ServiceAnswerWatch::AskAfter(limit);
  ScanServiceConnection service;
  uint64_t generation = 0;
  std::chrono::milliseconds left{0};
  {
    std::lock_guard lock(m_Mutex);
    // A later check follows the debt now, or nothing is owed.
    if (check != m_Check || m_Owed == 0) return;
    const auto owed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_OwedSince);
    if (owed < askAfter) {
      left = askAfter - owed;
      check = ++m_Check;
    } else {
      service = m_Connection;
      generation = m_Generation;
    }
  }
  if (!service) {
    if (left.count() > 0) PostCheck(check, left);
    return;
  }
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  m_Watch.Ask(service, limit, [weak, generation](bool lives) {
    if (auto self = weak.lock()) self->OnLivenessAnswer(generation, lives);
  });
}

void FileRequestClient::OnLivenessAnswer(uint64_t generation, bool lives) {
  ScanServiceConnection silent;
  uint64_t check = 0;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_Generation || !m_Connection) return;
    if (lives) {
      // What it still owes counts from its answer.
      m_OwedSince = std::chrono::steady_clock::now();
      if (m_Owed > 0) check = ++m_Check;
    } else {
      // Its losses say nothing more; the next request connects anew.
      ++m_Generation;
      silent = std::move(m_Connection);
      m_Connection = {};
      m_Invalid = true;
    }
  }
  if (lives) {
    if (check != 0) PostCheck(check, ServiceAnswerWatch::AskAfter(std::chrono::milliseconds(m_AnswerLimitMs.load())));
    return;
  }
  std::fprintf(stderr, "【日志】[XPC]%s - 服务无应答\n", m_RoleName.c_str());
  // The requests it owes are released unanswered, and their callers told there is nothing.
  EndHungScanService(silent);
  DropScanServiceConnection(std::move(silent));
}

bool FileRequestClient::MustSetAside() const {
  return m_Debt->owed > 0 && (m_Debt->late || m_OneAtATime) && m_SetAside.size() < kSetAsideLimit;
}

FileRequestClient::Sending FileRequestClient::Connection(bool send) {
  Line line;
  uint64_t check = 0;
  {
    std::unique_lock lock(m_Mutex);
    // Without a connection and not refused, one is being reopened: the request is not sent.
    // Refused, one is made anew once the wait after the failed start has passed.
    const bool startDue = m_Invalid && std::chrono::steady_clock::now() >= m_NextStart;
    if (m_Connection ? MustSetAside() : startDue) {
      lock.unlock();
      InitXPC();
      lock.lock();
    }
    line = {m_Connection, m_Debt};
    if (send && line.service) check = OweLocked(*line.debt);
  }
  if (check != 0) PostCheck(check, ServiceAnswerWatch::AskAfter(std::chrono::milliseconds(m_AnswerLimitMs.load())));
  Sending sending{line.service, line.debt, nullptr};
  if (send && sending.service) sending.owed = AnsweredGuard(line.debt);
  return sending;
}

void FileRequestClient::MarkLateAfterLimit(const std::shared_ptr<LineDebt>& line, std::function<bool()> stillOwed) {
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  LateAfter(std::chrono::milliseconds(m_AnswerLimitMs.load()), std::move(stillOwed), [weak, line] {
    if (auto self = weak.lock()) self->Late(line);
  });
}

void FileRequestClient::RequestImage(ImageKind kind, const NSFileDataPtr& file, const FileRequestVolume& volume,
                                     FileImageHandler handler, FileUnansweredHandler unanswered,
                                     FileUnansweredHandler serviceEnded) {
  if (!handler) handler = [](std::optional<PreviewBytes>, std::optional<std::string>) {};
  const bool deleted = file && file->DeletedFile();
  const bool deep = file && !deleted && file->DeepScanFile();
  const bool sendable = deep || (deleted && VolumeNamed(volume));
  const Sending line = Connection(sendable);
  const ScanServiceConnection& service = line.service;
  if (!service && unanswered) {
    unanswered();
    return;
  }
  if (!service || !sendable) {
    handler(std::nullopt, std::nullopt);
    return;
  }
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  AnswerOnce answer(FileImageHandler([weak, handler, owed = line.owed](std::optional<PreviewBytes> data,
                                                                       std::optional<std::string> text) {
                      if (auto self = weak.lock()) self->Reached();
                      AnswerImage(handler, std::move(data), std::move(text));
                    }),
                    std::move(unanswered), std::move(serviceEnded), service.connection);
  MarkLateAfterLimit(line.debt, std::move(answer.stillOwed));
  auto reply = std::move(answer.reply);
  const auto mode = static_cast<uint64_t>(volume.scanMode);
  NoteDeviceReadByName(DeviceReadFor(*file, volume));
  if (deleted) {
    const std::string record = file->DeletedFile()->JsonData();
    if (kind == ImageKind::thumbnail)
      service.proxy->DeleteScanFileThumbnai(record, volume.bsdName, volume.rootDir, volume.kind, volume.volumeType,
                                            mode, std::move(reply));
    else
      service.proxy->DeleteScanFilePreview(record, volume.bsdName, volume.rootDir, volume.kind, volume.volumeType, mode,
                                           std::move(reply));
    return;
  }
  const std::string record = file->DeepScanFile()->JsonData();
  if (kind == ImageKind::thumbnail)
    service.proxy->DeepScanFileThumbnai(record, file->FileName().value_or(""), std::move(reply));
  else
    service.proxy->DeepScanFilePreview(record, std::move(reply));
}

void FileRequestClient::RequestData(const NSFileDataPtr& file, const FileRequestVolume& volume, FileDataHandler handler,
                                    FileUnansweredHandler unanswered) {
  if (!handler) handler = [](std::optional<PreviewBytes>) {};
  const bool deleted = file && file->DeletedFile();
  const bool deep = file && !deleted && file->DeepScanFile();
  const bool sendable = deep || (deleted && VolumeNamed(volume));
  const Sending line = Connection(sendable);
  const ScanServiceConnection& service = line.service;
  if (!service && unanswered) {
    unanswered();
    return;
  }
  if (!service || !sendable) {
    handler(std::nullopt);
    return;
  }
  std::weak_ptr<FileRequestClient> weak = weak_from_this();
  AnswerOnce answer(
      FileDataHandler([weak, handler = std::move(handler), owed = line.owed](std::optional<PreviewBytes> data) {
        if (auto self = weak.lock()) self->Reached();
        handler(std::move(data));
      }),
      std::move(unanswered));
  MarkLateAfterLimit(line.debt, std::move(answer.stillOwed));
  auto reply = std::move(answer.reply);
  NoteDeviceReadByName(DeviceReadFor(*file, volume));
  if (deleted)
    service.proxy->DeleteScanFileData(file->DeletedFile()->JsonData(), volume.bsdName, volume.rootDir, volume.kind,
                                      volume.volumeType, static_cast<uint64_t>(volume.scanMode), std::move(reply));
  else
    service.proxy->DeepScanFileData(file->DeepScanFile()->JsonData(), std::move(reply));
}
