#include "NSRecvoeryFileWindow.h"

#include "AbruptEndSteps.h"
#include "DescriptorRoom.h"
#include "DiskSilenceClient.h"
#include "FileRequestClient.h"
#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSFileRecoveryManager.h"
#include "NSLanguage.h"
#include "NSStringMyExtensions.h"
#include "RecoveryFailure.h"

#include "DesktopOpen.h"
#include "NSAlert.h"
#include "NSButton.h"
#include "NSColorExternal.h"
#include "NSViewColor.h"
#include "PlainText.h"
#include "ProgressLineFit.h"
#include "ProgressWindowFrame.h"
#include "NamedImage.h"
#include "ShellFont.h"
#include "UserFileRights.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {
constexpr int kBarHeight = 10;
constexpr int kContentWidth = 520;
constexpr int kContentHeight = 190;
constexpr int kPanelMargin = 15;
constexpr int kStopWidth = 100;
constexpr int kStopHeight = 35;
constexpr int kSilenceAskMs = 1000;
// How often a run whose saves wait looks whether its target is still the folder it began in.
constexpr auto kTargetLook = std::chrono::milliseconds(250);

// Why a run whose target folder changed ended, as its end says it.
const char* TargetChangeReasonKey(FolderChange change) {
  switch (change) {
    case FolderChange::moved:
      return "RecoverWhyTargetMoved";
    case FolderChange::removed:
      return "RecoverWhyTargetRemoved";
    case FolderChange::unreachable:
      return "RecoverWhyTargetUnreachable";
    case FolderChange::refused:
      return "RecoverWhyTargetRefused";
    default:
      return "RecoverWhyTargetExchanged";
  }
}

std::string_view WithoutTrailingSlash(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// A folder's own name, without the slash a layout folder ends with.
std::string FolderName(std::string_view folder) {
  folder = WithoutTrailingSlash(folder);
  return std::string(folder.substr(folder.rfind('/') + 1));
}

// A failure that may come from the target having changed under the run: looked at before it counts.
bool MayBeTargetChange(const std::string& failure) {
  return failure == kRecoveryFolderReplaced || failure == kRecoveryTargetNotPermitted ||
         failure == kRecoveryOpenFailed || failure == kRecoveryFolderNotOpened;
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// What one save holds at once in this process: its target's folder, its part file and the
// descriptor that carries it to the service.
constexpr int kSaveDescriptors = 3;

// The device the run's files are read from, as the device folder names it.
std::string RunDevice(const NSFileList& files, const NSDiskModelPtr& disk) {
  const FileRequestVolume volume = VolumeOf(disk.get(), 0);
  const NSFileDataPtr& first = files.front();
  return first ? DeviceReadFor(*first, volume) : volume.bsdName;
}

}  // namespace

NSRecvoeryFileWindow::NSRecvoeryFileWindow(QWidget* parent) : NSSmallWindow(parent) {
  setObjectName("NSRecvoeryFileWindow");
  const ProgressWindowFrame frame = BuildProgressWindowFrame(*this, QSize(kContentWidth, kContentHeight));
  m_ContentView = frame.panel;
  m_StopBt = frame.stop;
  m_RecoverNumText = CreateLabel(QRect(), m_ContentView);
  m_RecoverFileNameText = CreateLabel(QRect(), m_ContentView);
  // The file line names the found file being saved.
  for (QLabel* line : {m_RecoverNumText, m_RecoverFileNameText}) {
    KeepPlain(line);
    line->setFont(SystemFontOfSize(14));
  }
  m_ProgressBackground = CreateColorView("d0dee9", m_ContentView);
  m_Progress = CreateColorView("1f92ff", m_ProgressBackground);
  m_Progress->setGeometry(0, 0, 0, kBarHeight);
  connect(m_StopBt, &QAbstractButton::clicked, this, [this] { StopRecoveryBtEvent(); });
  m_SilenceTimer = new QTimer(this);
  m_SilenceTimer->setInterval(kSilenceAskMs);
  connect(m_SilenceTimer, &QTimer::timeout, this, [this] { AskDiskSilence(); });
  UpdateLanguage();
}

void NSRecvoeryFileWindow::Layout() {
  const int panelWidth = kContentWidth - 2 * kPanelMargin;
  const int panelHeight = kContentHeight - kPanelMargin - kStopHeight - 20;
  m_ContentView->setGeometry(kPanelMargin, kPanelMargin, panelWidth, panelHeight);
  m_RecoverNumText->setGeometry(20, 18, panelWidth - 40, 20);
  m_RecoverFileNameText->setGeometry(20, 46, panelWidth - 40, 20);
  m_ProgressBackground->setGeometry(20, 80, panelWidth - 40, kBarHeight);
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  m_StopBt->setGeometry(rightToLeft ? 10 : kContentWidth - kStopWidth - 10, kContentHeight - kStopHeight - 10,
                        kStopWidth, kStopHeight);
}

NSRecvoeryFileWindow::~NSRecvoeryFileWindow() {
  StopThread();
  RemoveAbruptEndStep(std::exchange(m_AbruptEndStep, 0));
}

void NSRecvoeryFileWindow::WatchAbruptEnd() {
  RemoveAbruptEndStep(m_AbruptEndStep);
  m_AbruptEndStep = AddAbruptEndStep(
      [weak = std::weak_ptr<Run>(m_Run), client = std::weak_ptr<NSFileRecoveryManager>(m_FileRecoveryManager)] {
        const std::shared_ptr<Run> run = weak.lock();
        if (!run) return;
        // The files in flight go first, so that the folders they were written into go too.
        if (const std::shared_ptr<NSFileRecoveryManager> saves = client.lock()) saves->EndSavesAtOnce();
        Run::MadeFolders folders;
        {
          // Held only for moments: nobody holds it across a call on the target.
          std::lock_guard lock(run->mutex);
          folders = run->TakeMadeFolders();
        }
        folders.RemoveEmpty();
      });
}

void NSRecvoeryFileWindow::UpdateLanguage() {
  setTitle(Tr("正在恢复中"));
  m_StopBt->setTitle(Tr("StopSave"));
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  const Qt::Alignment alignment = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  m_RecoverNumText->setAlignment(alignment);
  m_RecoverFileNameText->setAlignment(alignment);
  Layout();
  ShowFileLine();
  UpdateWindowsBt(NSLanguage::shareInstance().Direction());
}

void NSRecvoeryFileWindow::RecoveryFile(const NSFileList& files, const QString& path, const NSDiskModelPtr& disk,
                                        int64_t eType, std::vector<std::string> madeTarget) {
  if (files.empty() || m_SaveThread.joinable()) return;
  m_SavePath = path;
  m_FileCount = static_cast<int64_t>(files.size());
  m_FileIndex = 0;
  m_Closed = false;
  m_Ended = false;
  m_SaveLoopEnded = false;
  m_Run = std::make_shared<Run>();
  // The run's folders begin where the folder that held the target before it was chosen is: the
  // folders made for the target go at the end too, when it left them empty.
  const std::string target = path.toStdString();
  std::filesystem::path base =
      madeTarget.empty() ? std::filesystem::path(target) : std::filesystem::path(madeTarget.front()).parent_path();
  // A target still to be made begins in the nearest folder there is.
  const std::optional<foundation::FileUser> user = foundation::DesktopFileUser();
  while (!(m_Run->folder = RecoveryRunFolder::Open(base.string(), user)) && base.has_relative_path())
    base = base.parent_path();
  m_Run->madeFolders = MadeFolderTree(m_Run->folder ? m_Run->folder->Base() : std::string());
  m_Run->madeFolders.AddMade(madeTarget);
  m_RecoverNumText->setText(TrFormat("RecoveredCount", {int64_t{0}, m_FileCount}));
  m_FileLine = Tr("文件准备中...");
  m_Device = RunDevice(files, disk);
  m_DiskSilent = false;
  ShowFileLine();
  m_SilenceTimer->start();
  Progress(100, 0);
  if (!m_FileRecoveryManager) m_FileRecoveryManager = NSFileRecoveryManager::Create();
  m_FileRecoveryManager->setRunFolder(m_Run->folder);
  WatchAbruptEnd();
  m_FileRecoveryManager->setServiceAnswerLimit(serviceAnswerLimit);
  m_SaveThread = std::thread(SaveLoop, m_Run, files, target, disk, eType, TakeCategoryFolderNames(),
                             m_FileRecoveryManager, QPointer<NSRecvoeryFileWindow>(this));
}

void NSRecvoeryFileWindow::Show(QWidget* parent) {
  // Over the middle of the main window, also where no window manager places it.
  m_Over = parent ? parent->window() : nullptr;
  if (m_Over) {
    move(m_Over->geometry().center() - QPoint(width() / 2, height() / 2));
    setShownOver(m_Over);
    // Clicks land on the main window's children, so the whole application is watched.
    qApp->installEventFilter(this);
  }
  show();
  raise();
}

bool NSRecvoeryFileWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::WindowActivate) && m_Over && !m_Closed &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == m_Over) {
    // After the click is handled and the window manager has raised the main window for it.
    QPointer<NSRecvoeryFileWindow> self(this);
    PostToMainQueue([self] {
      if (self) self->StayAbove();
    });
  }
  return NSSmallWindow::eventFilter(watched, event);
}

void NSRecvoeryFileWindow::StayAbove() {
  // An alert the click brought up stays in front of everything.
  const QWidget* modal = QApplication::activeModalWidget();
  if (m_Closed || !isVisible() || (modal && modal != m_EndAlert)) return;
  raise();
  if (m_EndAlert && m_EndAlert->isVisible()) m_EndAlert->raise();
}

bool NSRecvoeryFileWindow::isRecovery() const {
  if (!m_Run || m_Closed || m_Ended) return false;
  std::lock_guard lock(m_Run->mutex);
  return !m_Run->stop && m_SaveThread.joinable();
}

int64_t NSRecvoeryFileWindow::lSaveSuccessfulFileNum() const {
  if (!m_Run) return 0;
  std::lock_guard lock(m_Run->mutex);
  return m_Run->saved;
}

int64_t NSRecvoeryFileWindow::FailedFileNum() const {
  if (!m_Run) return 0;
  std::lock_guard lock(m_Run->mutex);
  return m_Run->failed;
}

NSRecvoeryFileWindow::CategoryFolderNames NSRecvoeryFileWindow::TakeCategoryFolderNames() {
  CategoryFolderNames names;
  for (const MyExtensions::FileTypeGroup& group : MyExtensions::FileTypeGroups()) names[group.key] = TrText(group.key);
  const std::string other = MyExtensions::VerifyFileType("");
  names[other] = TrText(other.c_str());
  return names;
}

std::optional<std::string> NSRecvoeryFileWindow::TargetPath(
    const NSFileData& file, const std::string& savePath, int64_t eType, const CategoryFolderNames& categoryNames,
    recovery_paths::PathLayoutFolders& folders, std::vector<std::string>* made, recovery_paths::NamesInFlight* inFlight,
    recovery_paths::FolderFailure* folderFailure, const recovery_paths::PathLayoutFolders::Stopped& stopped,
    std::optional<SaveFolderHold>* into) {
  const std::string name = file.FileName().value_or("");
  const std::optional<std::string> safeName = recovery_paths::SafeFileName(name);
  if (!safeName) return std::nullopt;
  std::optional<SaveFolderHold> held;
  std::optional<std::string> folder;
  if (eType == ESaveTypePath) {
    folder = folders.SavePathFolder(savePath, file.FilePath().value_or(""), made, folderFailure, stopped, &held);
  } else if (eType == ESaveTypeKind) {
    const std::string group = MyExtensions::VerifyFileType(name);
    const auto named = categoryNames.find(group);
    folder = folders.TypeFolder(savePath, named != categoryNames.end() ? named->second : group, name, made,
                                folderFailure, &held);
  } else {
    folder = folders.TargetFolder(savePath, folderFailure, &held);
  }
  if (!folder) return std::nullopt;
  if (!recovery_paths::RoomForName(*folder, *safeName)) {
    if (folderFailure) *folderFailure = {ENAMETOOLONG, name, true};
    return std::nullopt;
  }
  const int folderFd = held && held->held ? held->held->fd() : -1;
  int refused = 0;
  std::optional<std::string> path =
      inFlight ? inFlight->Take(*folder, name, folderFd, &refused) : recovery_paths::CreatSaveFilePath(*folder, name);
  // A folder the user may not look into refuses the file as one that cannot be made does.
  if (refused != 0 && folderFailure) *folderFailure = {refused, FolderName(*folder)};
  if (path && into) *into = std::move(held);
  return path;
}

void NSRecvoeryFileWindow::SaveLoop(std::shared_ptr<Run> run, NSFileList files, std::string savePath,
                                    NSDiskModelPtr disk, int64_t eType, CategoryFolderNames categoryNames,
                                    std::shared_ptr<NSFileRecoveryManager> client,
                                    QPointer<NSRecvoeryFileWindow> window) {
  const int64_t count = static_cast<int64_t>(files.size());
  recovery_paths::PathLayoutFolders folders;
  client->setHandlerProgress([weak = window](uint64_t total, uint64_t done) {
    PostToMainQueue([weak, total, done] {
      if (weak) weak->Progress(static_cast<int64_t>(total), static_cast<int64_t>(done));
    });
  });
  int64_t sent = 0;  // files taken up, whether their save was sent or failed before
  // The folder the run began in; a target still to be made is known once the first file made it.
  FolderWatch targetFolder(savePath, foundation::DesktopFileUser());
  {
    // The folders and names the user's files get are made and looked for with the user's rights,
    // taken once for the whole loop; the client gives them up where it starts a thread or the
    // service, which must run as this process does.
    const foundation::WritingAs writer(foundation::DesktopFileUser());
    targetFolder.Begin();
    auto lastLook = std::chrono::steady_clock::now();
    for (int64_t index = 0; index < count; ++index) {
      const NSFileDataPtr& file = files[static_cast<size_t>(index)];
      {
        std::unique_lock lock(run->mutex);
        // A full flight waits until a few have ended, not for each end: the service still has a
        // line to write, and the thread is woken once for them, not once a file.
        const int64_t room = run->inFlight >= kFilesInFlight ? kFilesInFlight - kFilesRefilled : kFilesInFlight;
        run->wakeBelow = room;
        run->WaitWatching(lock, targetFolder,
                          [&run, room] { return run->inFlight < room || run->stop || run->serviceEnded; });
        run->wakeBelow = INT64_MAX;
        if (run->stop || run->serviceEnded) break;
      }
      // A target moved, removed, swapped for another folder or a link, or closed to the user is not
      // followed: the run ends, and the saves in flight are stopped. It is looked at now and then,
      // not before each file: every save carries the identity of the folder it goes into, so one
      // sent meanwhile is refused, and a refusal has the target looked at at once.
      if (const auto now = std::chrono::steady_clock::now(); now - lastLook >= kTargetLook) {
        lastLook = now;
        if (const FolderChange change = targetFolder.Change(); change != FolderChange::none) {
          std::lock_guard lock(run->mutex);
          run->StopForTargetChange(change);
          break;
        }
      }
      const std::string name = file->FileName().value_or("");
      ShowSent(run, index, count, name, window);
      std::vector<std::string> made;
      std::optional<std::string> target;
      std::optional<SaveFolderHold> into;
      recovery_paths::FolderFailure folderFailure;
      const auto stopped = [&run] {
        std::lock_guard lock(run->mutex);
        return run->stop || run->serviceEnded;
      };
      while (writer.ok()) {
        folderFailure = {};
        if (RoomBesidesWindow(kSaveDescriptors)) {
          target = TargetPath(*file, savePath, eType, categoryNames, folders, &made, &run->names, &folderFailure,
                              stopped, &into);
        } else {
          // The window's room is never taken for a save: the file waits for the saves in flight, or
          // is refused for want of descriptors.
          target.reset();
          folderFailure.error = EMFILE;
          folderFailure.name = name;
        }
        if (target || !OutOfDescriptors(folderFailure.error)) break;
        // Never sent without its folder held: the saves in flight let go of descriptors as they end.
        std::unique_lock lock(run->mutex);
        const int64_t before = run->inFlight;
        if (before == 0) break;
        run->WaitWatching(lock, targetFolder,
                          [&run, before] { return run->inFlight < before || run->stop || run->serviceEnded; });
        if (run->stop || run->serviceEnded) {
          folderFailure.error = ECANCELED;
          break;
        }
      }
      targetFolder.Begin();
      {
        std::lock_guard lock(run->mutex);
        run->madeFolders.AddMade(made);
        // A file whose layout the stop ended is one of those the stop left: not tried, not failed.
        if (!target && folderFailure.error == ECANCELED) break;
        // A folder the file was to go into that could not be made is the reason, named as a file is.
        if (!target && folderFailure.tooDeep) {
          run->Failed(name, kRecoveryPathTooLong, index);
        } else if (!target && folderFailure.error != 0) {
          const char* text = folderFailure.error == ESTALE
                                 ? kRecoveryFolderReplaced
                                 : FolderFailureText(folderFailure.error, kRecoveryWriteFailed);
          run->Refused({index, folderFailure.name, text, folderFailure.name, false});
        } else if (!target) {
          run->Failed(name, "[恢复失败] 文件名无法作为路径使用", index);
        }
      }
      if (!target) {
        sent = index + 1;
        continue;
      }
      const Sending sending = SaveOne(run, index, file, *target, std::move(into), disk, client, savePath);
      if (sending != Sending::sent) run->names.Release(*target);
      if (sending == Sending::notSent) break;
      sent = index + 1;
    }
  }
  SettleFiles(run, client, targetFolder);
  // A folder changed after the last file still changed: its end neither names it nor opens it.
  const FolderChange lastLook = targetFolder.Change();
  int64_t saved = 0, failed = 0;
  std::optional<std::string> firstFailure;
  std::string failedName;
  bool stopped = false, quit = false, diskNoAnswer = false;
  FolderChange targetChange = FolderChange::none;
  Run::MadeFolders madeFolders;
  {
    std::lock_guard lock(run->mutex);
    // The service was ended: the files not tried yet are not recovered either.
    if (run->serviceEnded && !run->diskNoAnswer) run->failed += count - sent;
    madeFolders = run->TakeMadeFolders();
    saved = run->saved;
    failed = run->failed;
    firstFailure = run->firstFailure;
    failedName = run->firstFailureName;
    diskNoAnswer = run->diskNoAnswer;
    stopped = run->stop || diskNoAnswer;
    quit = run->quit;
    if (run->targetChange == FolderChange::none) run->targetChange = lastLook;
    targetChange = run->targetChange;
  }
  // Out of the lock the window takes: a target that stops answering holds only this thread.
  madeFolders.RemoveEmpty();
  PostToMainQueue([window, saved, failed, count, firstFailure, failedName, stopped, quit, diskNoAnswer, targetChange] {
    // Nobody is told when the application is going; a run stopped for a quit nobody waits for
    // any more ends as a stopped one, so its window is never left as it was.
    if (window && !(quit && !window->m_QuitWaiters.empty()))
      window->ShowEnd(saved, failed, count, firstFailure, failedName, stopped, diskNoAnswer, targetChange);
  });
  PostToMainQueue([window, run] {
    if (window) window->SaveThreadEnded(run);
  });
}

void NSRecvoeryFileWindow::ShowSent(const std::shared_ptr<Run>& run, int64_t index, int64_t count,
                                    const std::string& name, QPointer<NSRecvoeryFileWindow> window) {
  {
    std::lock_guard lock(run->mutex);
    run->shownIndex = index;
    run->shownName = name;
    if (std::exchange(run->showPosted, true)) return;
  }
  // Thousands of small files a second: the window shows the latest when it gets to it.
  PostToMainQueue([window, run, count] {
    int64_t shown = 0;
    std::string shownName;
    {
      std::lock_guard lock(run->mutex);
      run->showPosted = false;
      shown = run->shownIndex;
      shownName = run->shownName;
    }
    if (window) window->ShowFile(shown, count, shownName);
  });
}

void NSRecvoeryFileWindow::SettleFiles(const std::shared_ptr<Run>& run,
                                       const std::shared_ptr<NSFileRecoveryManager>& client,
                                       const FolderWatch& target) {
  std::unique_lock lock(run->mutex);
  run->WaitWatching(lock, target, [&run] { return run->inFlight == 0 || run->stop; });
  if (run->inFlight == 0) return;
  // Stopped while the service writes: it is asked to stop the saves in flight, which end at
  // once; a service that does not end them within the grace, or hangs, is ended, so nothing is
  // written after the stop.
  const auto grace = run->quit ? std::chrono::milliseconds(0) : kStopGrace;
  lock.unlock();
  client->RequestStop();
  lock.lock();
  if (!run->changed.wait_for(lock, grace, [&run] { return run->inFlight == 0; })) {
    lock.unlock();
    client->StopSave();
    lock.lock();
    run->changed.wait(lock, [&run] { return run->inFlight == 0; });
  }
  if (!run->refusals.empty()) run->SettleRefusals(lock, target);
}

void NSRecvoeryFileWindow::Run::Failed(const std::string& name, const std::string& failure, int64_t index) {
  std::fprintf(stderr, "【日志】[恢复文件] %s: %s\n", failure.c_str(), name.c_str());
  ++failed;
  if (index < firstFailureIndex) {
    firstFailureIndex = index;
    firstFailure = failure;
    firstFailureName = std::filesystem::path(name).filename().string();
  }
}

template <typename Ready>
void NSRecvoeryFileWindow::Run::WaitWatching(std::unique_lock<std::mutex>& lock, const FolderWatch& target,
                                             Ready ready) {
  for (;;) {
    if (!refusals.empty()) {
      SettleRefusals(lock, target);
      continue;
    }
    if (ready()) return;
    if (changed.wait_for(lock, kTargetLook, [&] { return ready() || !refusals.empty(); })) continue;
    // Looked at out of the lock: the target's file system may keep the look waiting.
    lock.unlock();
    const FolderChange change = target.Change();
    lock.lock();
    if (change != FolderChange::none) StopForTargetChange(change);
  }
}

void NSRecvoeryFileWindow::Run::SettleRefusals(std::unique_lock<std::mutex>& lock, const FolderWatch& target) {
  const std::vector<Refusal> taken = std::exchange(refusals, {});
  lock.unlock();
  const FolderChange change = target.Change();
  lock.lock();
  // Refused because the target changed: those files are among the ones the change left.
  if (change != FolderChange::none) {
    StopForTargetChange(change);
    return;
  }
  for (const Refusal& refusal : taken) {
    // The target takes files: the folder inside it that refused is named.
    if (refusal.failure == kRecoveryTargetNotPermitted && !refusal.inTarget)
      Failed(refusal.folderName, kRecoveryFolderNotPermitted, refusal.index);
    else
      Failed(refusal.name, refusal.failure, refusal.index);
  }
}

void NSRecvoeryFileWindow::Run::Refused(Refusal refusal) {
  refusals.push_back(std::move(refusal));
  changed.notify_all();
}

void NSRecvoeryFileWindow::Run::StopForTargetChange(FolderChange change) {
  if (targetChange != FolderChange::none) return;
  targetChange = change;
  std::fprintf(stderr, "【日志】[恢复文件] 目标文件夹在恢复中被移动或替换\n");
  stop = true;
  changed.notify_all();
}

NSRecvoeryFileWindow::Run::MadeFolders NSRecvoeryFileWindow::Run::TakeMadeFolders() {
  return {folder, std::exchange(madeFolders, MadeFolderTree(folder ? folder->Base() : std::string()))};
}

void NSRecvoeryFileWindow::Run::MadeFolders::RemoveEmpty() const {
  if (folder) folder->RemoveEmptyFolders(made);
}

NSRecvoeryFileWindow::Sending NSRecvoeryFileWindow::SaveOne(const std::shared_ptr<Run>& run, int64_t index,
                                                            const NSFileDataPtr& file, const std::string& target,
                                                            std::optional<SaveFolderHold> into,
                                                            const NSDiskModelPtr& disk,
                                                            const std::shared_ptr<NSFileRecoveryManager>& client,
                                                            const std::string& savePath) {
  const std::string folder = std::filesystem::path(target).parent_path().string();
  const bool inTarget = WithoutTrailingSlash(folder) == WithoutTrailingSlash(savePath);
  auto end = [run, index, target, folder, inTarget](const std::optional<std::string>& errorText) {
    // Its name is free again once the file has it or failed.
    run->names.Release(target);
    std::lock_guard lock(run->mutex);
    // The service was ended, or was to be: a run cannot go on with a service that answers nothing.
    // After the user's stop that is how the stop ended the file, whatever became of the service.
    const bool lost = errorText && (*errorText == NSFileRecoveryManager::kServiceSilent ||
                                    *errorText == NSFileRecoveryManager::kServiceNotEnded);
    // A save that ends unsaved while the disk does not answer, or after a stop made then, was ended
    // by the disk, not by the file; one its service took down with it, by that end.
    const bool byDisk = errorText && !errorText->empty() && *errorText != NSFileRecoveryManager::kServiceEnded &&
                        (run->diskSilent || (run->stop && run->diskNoAnswer));
    if (byDisk) run->diskNoAnswer = true;
    const bool stopped = errorText && (*errorText == kRecoveryStopped || (lost && run->stop) || byDisk);
    // A save its ended service named whole just before comes here saved: the recovery client
    // looked at the file it left (SavedWhole), with more than a name to go by.
    if (!errorText || errorText->empty())
      ++run->saved;
    else if (!stopped && MayBeTargetChange(*errorText))
      run->Refused({index, target, *errorText, FolderName(folder), inTarget});
    else if (!stopped)
      run->Failed(target, *errorText, index);
    if (lost && !stopped) {
      // The reason the run ends before its end is the one the end gives.
      run->serviceEnded = true;
      run->firstFailure = *errorText;
      run->firstFailureIndex = -1;
    }
    --run->inFlight;
    run->lastEnd = std::chrono::steady_clock::now();
    if (run->inFlight < run->wakeBelow || lost) run->changed.notify_all();
  };
  {
    std::lock_guard lock(run->mutex);
    // Stopped, or its service ended, since the loop looked: nothing more is sent.
    if (run->stop || run->serviceEnded) return Sending::notSent;
    if (!file->DeepScanFile() && !file->DeletedFile()) {
      run->Failed(target, kRecoveryNoInfo, index);
      return Sending::failed;
    }
    if (run->inFlight++ == 0) run->lastEnd = std::chrono::steady_clock::now();
  }
  if (file->DeepScanFile())
    client->SaveDeepFileWithEnd(file->DeepScanFile(), target, std::move(end), std::move(into));
  else
    client->SaveDeleteFileWithEnd(file->DeletedFile(), disk, file->ScanMode(), target, std::move(end), std::move(into));
  return Sending::sent;
}

void NSRecvoeryFileWindow::ShowFile(int64_t index, int64_t count, const std::string& name) {
  m_RecoverNumText->setText(TrFormat("RecoveredCount", {lSaveSuccessfulFileNum(), count}));
  m_FileLine = TrFormat("InRecovering", {index + 1, count, ShownName(name)});
  ShowFileLine();
  m_FileIndex = index;
  Progress(100, 0);
}

void NSRecvoeryFileWindow::AskDiskSilence() {
  if (!m_Run || m_Ended || m_Closed) return;
  bool waiting = false;
  {
    std::lock_guard lock(m_Run->mutex);
    waiting = m_Run->inFlight > 0 && std::chrono::steady_clock::now() - m_Run->lastEnd >= serviceAnswerLimit;
  }
  if (!waiting || m_Device.empty()) {
    ShowDiskSilence(false);
    return;
  }
  // The service measures the wait: a slow disk that hands bytes back now and then is not silent.
  auto answer = [self = QPointer<NSRecvoeryFileWindow>(this), run = std::weak_ptr<Run>(m_Run),
                 limit = serviceAnswerLimit](std::chrono::milliseconds silence) {
    PostToMainQueue([self, run, silent = silence >= limit] {
      if (self && !self->m_Ended && self->m_Run && self->m_Run == run.lock()) self->ShowDiskSilence(silent);
    });
  };
  DiskSilenceClient::shareInstance().Ask(m_Device, std::move(answer));
}

void NSRecvoeryFileWindow::ShowDiskSilence(bool silent) {
  if (m_Run) {
    std::lock_guard lock(m_Run->mutex);
    m_Run->diskSilent = silent && !m_Ended;
  }
  if (std::exchange(m_DiskSilent, silent) != silent) ShowFileLine();
}

void NSRecvoeryFileWindow::ShowFileLine() {
  const QString message = m_DiskSilent ? Tr("ScanDiskNotAnswering") : QString();
  m_RecoverFileNameText->setText(
      FittedProgressLine(m_FileLine, message, m_RecoverFileNameText->fontMetrics(), m_RecoverFileNameText->width()));
}

void NSRecvoeryFileWindow::Progress(int64_t total, int64_t done) {
  QPointer<NSRecvoeryFileWindow> self(this);
  auto apply = [self, total, done] {
    if (!self) return;
    const double share = RunShare(self->m_FileIndex, self->m_FileCount, done, total);
    const int width = self->m_ProgressBackground->width();
    self->m_Progress->setGeometry(0, 0, static_cast<int>(width * share), kBarHeight);
  };
  PostToMainQueue(apply);
}

double NSRecvoeryFileWindow::RunShare(int64_t fileIndex, int64_t fileCount, int64_t done, int64_t total) {
  const double file = total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 0.0;
  if (fileCount <= 0) return file;
  return std::clamp((static_cast<double>(fileIndex) + file) / static_cast<double>(fileCount), 0.0, 1.0);
}

QString NSRecvoeryFileWindow::EndText(int64_t saved, int64_t failed, int64_t count, const std::string& folder,
                                      const std::optional<std::string>& firstFailure, bool stopped,
                                      const std::string& failedName, bool diskNoAnswer, FolderChange targetChange) {
  const std::string folderRun = UnbrokenRun(QString::fromStdString(folder)).toStdString();
  const std::string shownName = ShownName(failedName);
  if (targetChange != FolderChange::none) {
    // What failed before the change may have failed for it: the change is the reason told. The
    // files saved are where the folder is now, which its old path no longer names.
    QString text = TrFormat("RecoverSavedBeforeChange", {saved, count, folderRun});
    if (failed > 0) text += " " + TrFormat("RecoverSomeFailed", {failed});
    if (const int64_t left = count - saved - failed; left > 0) text += " " + TrFormat("RecoverLeftUnrecovered", {left});
    return text + " " + Tr(TargetChangeReasonKey(targetChange));
  }
  if (diskNoAnswer) {
    // The files the disk kept are not the files' fault: how many were saved, and why no more.
    QString text = TrFormat("RecoverSomeSaved", {saved, count, folderRun});
    if (failed > 0)
      text += " " + TrFormat("RecoverSomeFailed", {failed}) + " " +
              TrFormat(NSFileRecoveryManager::FailureReasonKey(firstFailure), {shownName});
    return text + " " + Tr("RecoverWhyDiskNoAnswer");
  }
  if (failed <= 0 && (!stopped || saved >= count)) return TrFormat("SavePathTitle", {folderRun});
  const QString why = TrFormat(NSFileRecoveryManager::FailureReasonKey(firstFailure), {shownName});
  if (stopped) {
    // As after a change of the target: the stop, what failed before it, and the files it left.
    QString text = TrFormat("RecoverSavedBeforeStop", {saved, count, folderRun});
    if (failed > 0) text += " " + TrFormat("RecoverSomeFailed", {failed}) + " " + why;
    if (const int64_t left = count - saved - failed; left > 0) text += " " + TrFormat("RecoverLeftUnrecovered", {left});
    return text;
  }
  if (saved <= 0 && !stopped) return TrFormat("RecoverNoneSaved", {count}) + " " + why;
  return TrFormat("RecoverSomeSaved", {saved, count, folderRun}) + " " + TrFormat("RecoverSomeFailed", {failed}) + " " +
         why;
}

void NSRecvoeryFileWindow::ShowEnd(int64_t saved, int64_t failed, int64_t count,
                                   const std::optional<std::string>& firstFailure, const std::string& failedName,
                                   bool stopped, bool diskNoAnswer, FolderChange targetChange) {
  if (m_Closed) return;
  m_Ended = true;
  m_SilenceTimer->stop();
  m_RecoverNumText->setText(TrFormat("RecoveredCount", {saved, count}));
  m_FileIndex = count - 1;
  Progress(100, 100);
  if (handlerFinished) handlerFinished(saved, failed);
  const QString text = EndText(saved, failed, count, m_SavePath.toStdString(), firstFailure, stopped, failedName,
                               diskNoAnswer, targetChange);
  // A folder nothing was saved into is not worth opening, nor a path that no longer names the
  // run's folder.
  const bool offerOpen = saved > 0 && targetChange == FolderChange::none;
  const QStringList buttons = offerOpen ? QStringList{Tr("打开"), Tr("关闭")} : QStringList{Tr("关闭")};
  m_EndAlert = MakeAlert({QString(), text, buttons, QMessageBox::Information}, this);
  QPointer<NSRecvoeryFileWindow> self(this);
  BeginSheet(m_EndAlert, [self, offerOpen](int response) {
    if (!self) return;
    // This window closes next, so a failure is told over the window below it.
    if (offerOpen && response == kAlertFirstButtonReturn)
      OpenFileOrTell(self->openFolder, self->m_SavePath, self->parentWidget());
    PostToMainQueue([self] {
      if (self) self->CloseEvent();
    });
  });
}

void NSRecvoeryFileWindow::StopRun(bool quit) {
  if (!m_Run) return;
  std::lock_guard lock(m_Run->mutex);
  m_Run->stop = true;
  m_Run->quit = m_Run->quit || quit;
  m_Run->diskNoAnswer = m_Run->diskNoAnswer || m_Run->diskSilent;
  m_Run->changed.notify_all();
}

void NSRecvoeryFileWindow::StopThread() {
  StopRun(false);
  if (m_SaveThread.joinable()) m_SaveThread.join();
}

void NSRecvoeryFileWindow::StopRecoveryBtEvent() {
  // A run under way ends as a finished one does, with what was saved; the end alert closes the
  // window.
  if (!m_Run || m_Ended || !m_SaveThread.joinable()) {
    CloseEvent();
    return;
  }
  StopRun(false);
  m_StopBt->setEnabled(false);
}

void NSRecvoeryFileWindow::StopForQuit(std::function<void()> ended) {
  StopRun(true);
  if (ended) m_QuitWaiters.push_back(std::move(ended));
  // The save thread may still hold the file in progress: the window closes once it has let go.
  if (!m_SaveThread.joinable() || m_SaveLoopEnded) LetGoForQuit();
}

void NSRecvoeryFileWindow::SaveThreadEnded(const std::shared_ptr<Run>& run) {
  if (run != m_Run) return;  // an earlier run's
  m_SaveLoopEnded = true;
  RemoveAbruptEndStep(std::exchange(m_AbruptEndStep, 0));
  if (!m_QuitWaiters.empty()) LetGoForQuit();
}

void NSRecvoeryFileWindow::LetGoForQuit() {
  std::vector<std::function<void()>> waiters = std::exchange(m_QuitWaiters, {});
  CloseEvent();  // joins the thread, which has ended
  for (const std::function<void()>& ended : waiters) ended();
}

void NSRecvoeryFileWindow::CloseEvent() {
  if (m_Closed) return;
  m_Closed = true;
  qApp->removeEventFilter(this);
  // Nothing further is asked for, and the file in progress is settled before the run lets go.
  StopThread();
  if (handlerClose) handlerClose();
  close();
}

void NSRecvoeryFileWindow::closeEvent(QCloseEvent* event) {
  if (!m_Closed) CloseEvent();
  event->accept();
}
