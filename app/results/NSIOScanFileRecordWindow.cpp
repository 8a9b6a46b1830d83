/*
 * Runs one scan-record export or import at a time on a worker thread and reports its end on the
 * main queue. SaveScanFileInfo and InputScanFile wrap their work in a function for StartJob, which
 * runs it with a fresh Job. The worker touches no widget: progress, results and the disk question
 * are posted to the main queue, where ExportEnded or ImportEnded closes the window and shows the
 * message. Stopping goes through CloseWin, which sets the Job's flag without waiting for the
 * thread. The thread is joined later, by the next StartJob, by JobEnded when a quit is waiting, or
 * by the destructor.
 */
#include "NSIOScanFileRecordWindow.h"

#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSDiskChooseWindow.h"
#include "NSDiskManager.h"
#include "NSFileRecoveryManager.h"
#include "NSKextManager.h"
#include "NSLanguage.h"
#include "NSTools.h"
#include "ProcessWide.h"
#include "RecoveryFailure.h"

#include "DesktopOpen.h"
#include "NSButton.h"
#include "NSColorExternal.h"
#include "NSViewColor.h"
#include "ProgressWindowFrame.h"
#include "NamedImage.h"
#include "ShellFont.h"
#include "WebPages.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

ProcessWide<NSIOScanFileRecordWindow> g_Shared;

constexpr int kContentWidth = 480;
constexpr int kContentHeight = 150;
constexpr int kStopWidth = 100;
constexpr int kStopHeight = 35;
// The import's bar counts thousandths of the record read.
constexpr int64_t kImportSteps = 1000;

// A sheet passes `done` on to BeginSheet. The modal path waits for the answer and calls `done`
// itself, so there it has run before this function returns.
void PresentWithMessageBox(const NSAlertContent& content, bool sheet, QWidget* window, std::function<void(int)> done) {
  QMessageBox* alert = MakeAlert(content, window);
  if (sheet) {
    BeginSheet(alert, std::move(done));
    return;
  }
  const int response = RunModal(alert);
  if (done) done(response);
}

// The two functions ask the managers each time they are called, whereas `international` is read
// once, when the window is constructed. LoadKext is tried only if isKextScan() is true.
ScanRecordImportEnvironment ProcessEnvironment() {
  ScanRecordImportEnvironment environment;
  environment.searchDisk = [](const std::string& name, const std::string& kind, uint64_t size) {
    const QList<NSDiskModelPtr> found =
        NSDiskManager::shareInstance().SearchDisks(QString::fromStdString(name), QString::fromStdString(kind), size);
    return std::vector<NSDiskModelPtr>(found.begin(), found.end());
  };
  environment.kextUsable = [] {
    NSKextManager& kext = NSKextManager::shareInstance();
    return kext.isKextScan() && kext.LoadKext();
  };
  environment.international = NSLanguage::shareInstance().International();
  return environment;
}

}  // namespace

// Returned by reference so that a caller can assign a replacement, which then serves every later
// alert.
NSIOScanFileRecordWindow::AlertPresenter& NSIOScanFileRecordWindow::CurrentAlertPresenter() {
  static AlertPresenter presenter = PresentWithMessageBox;
  return presenter;
}

NSIOScanFileRecordWindow::DiskChooser& NSIOScanFileRecordWindow::CurrentDiskChooser() {
  static DiskChooser chooser = [](std::vector<NSDiskModelPtr> disks, QWidget* window,
                                  std::function<void(NSDiskModelPtr)> done) {
    NSDiskChooseWindow::shareInstance().Choose(std::move(disks), window, std::move(done));
  };
  return chooser;
}

// `stop` is atomic for the worker's polling, yet it is set under the mutex: otherwise the change
// could fall between WaitForDisk's test and its sleep, and the notification would be lost.
void NSIOScanFileRecordWindow::Job::Stop() {
  {
    std::lock_guard lock(m_Mutex);
    stop = true;
  }
  m_Changed.notify_all();
}

void NSIOScanFileRecordWindow::Job::AnswerDisk(NSDiskModelPtr disk) {
  {
    std::lock_guard lock(m_Mutex);
    m_Answered = true;
    m_Disk = std::move(disk);
  }
  m_Changed.notify_all();
}

// An answer given before the wait begins is not lost, because m_Answered is tested first. A stop
// wins over an answer: if both have come, the result is null.
NSDiskModelPtr NSIOScanFileRecordWindow::Job::WaitForDisk() {
  std::unique_lock lock(m_Mutex);
  m_Changed.wait(lock, [this] { return m_Answered || stop.load(); });
  return stop.load() ? nullptr : m_Disk;
}

// Runs on the job's thread and blocks it until the main queue answers. The posted function and the
// chooser's callback each hold the Job by shared_ptr, so an answer that comes late still finds a
// live object.
NSDiskModelPtr NSIOScanFileRecordWindow::AskFromJob(QPointer<NSIOScanFileRecordWindow> self,
                                                    const std::shared_ptr<Job>& job,
                                                    const std::vector<NSDiskModelPtr>& disks) {
  PostToMainQueue([self, job, disks] {
    // With the window gone or the job stopped nobody is asked, but an answer is still given, so
    // the waiting thread is released.
    if (!self || job->stop.load()) {
      job->AnswerDisk(nullptr);
      return;
    }
    CurrentDiskChooser()(disks, self, [job](NSDiskModelPtr disk) { job->AnswerDisk(std::move(disk)); });
  });
  return job->WaitForDisk();
}

NSIOScanFileRecordWindow& NSIOScanFileRecordWindow::shareInstance() {
  return g_Shared.Get([] { return std::make_unique<NSIOScanFileRecordWindow>(); });
}

NSIOScanFileRecordWindow* NSIOScanFileRecordWindow::sharedIfCreated() { return g_Shared.IfCreated(); }

NSIOScanFileRecordWindow::NSIOScanFileRecordWindow(QWidget* parent)
    : NSSmallWindow(parent), environment(ProcessEnvironment()) {
  setObjectName("NSIOScanFileRecordWindow");
  const ProgressWindowFrame frame = BuildProgressWindowFrame(*this, QSize(kContentWidth, kContentHeight));
  m_ContentView = frame.panel;
  m_StopBt = frame.stop;
  m_ProgressText = CreateLabel(QRect(), m_ContentView);
  // Plain text, so that characters in the label are not read as markup.
  m_ProgressText->setTextFormat(Qt::PlainText);
  m_ProgressText->setFont(SystemFontOfSize(14));
  m_Progress = new QProgressBar(m_ContentView);
  m_Progress->setTextVisible(false);
  // A range of 0 to 0 is Qt's busy indicator; StartJob replaces it with a real maximum, and
  // PostProgress ignores reports until then.
  m_Progress->setRange(0, 0);
  connect(m_StopBt, &QAbstractButton::clicked, this, [this] { StopBtEvent(); });
  UpdateLanguage();
}

NSIOScanFileRecordWindow::~NSIOScanFileRecordWindow() {
  // Stop also wakes a job that waits for a disk, without which the join could hang. The join is
  // required because destroying a joinable std::thread ends the process.
  if (m_Job) m_Job->Stop();
  JoinJob();
}

void NSIOScanFileRecordWindow::Layout() {
  const int panelWidth = kContentWidth - 30;
  // The panel is 450 by 80 and ends at y 95; the stop button starts at 105, 10 above the bottom
  // edge, at x 370 left to right or 10 right to left.
  m_ContentView->setGeometry(15, 15, panelWidth, kContentHeight - kStopHeight - 35);
  m_ProgressText->setGeometry(20, 18, panelWidth - 40, 20);
  m_Progress->setGeometry(20, 52, panelWidth - 40, 12);
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  m_StopBt->setGeometry(rightToLeft ? 10 : kContentWidth - (kStopWidth + 10), kContentHeight - kStopHeight - 10,
                        kStopWidth, kStopHeight);
  m_ProgressText->setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void NSIOScanFileRecordWindow::UpdateLanguage() {
  setTitle(QString());
  m_StopBt->setTitle(Tr("StopSave"));
  // m_Importing remembers which kind of job started last, so a language change during a job keeps
  // the right label.
  m_ProgressText->setText(TrFormat("%@...", {TrText(m_Importing ? "导入扫描记录" : "SaveScanBt")}));
  Layout();
  UpdateWindowsBt(NSLanguage::shareInstance().Direction());
}

void NSIOScanFileRecordWindow::showWindow(QWidget* sender) {
  // Kept after the window is hidden, since AlertWindow needs it for messages shown after closing.
  // Being a QPointer, it turns null if that window is destroyed.
  m_Over = sender ? sender->window() : nullptr;
  if (m_Over) {
    move(m_Over->geometry().center() - QPoint(width() / 2, height() / 2));
    setShownOver(m_Over);
  }
  show();
  raise();
}

QWidget* NSIOScanFileRecordWindow::AlertWindow() { return isVisible() || !m_Over ? this : m_Over.data(); }

void NSIOScanFileRecordWindow::Alert(const QString& informative, std::function<void(int)> done) {
  CurrentAlertPresenter()({QString(), informative, {Tr("确定")}, QMessageBox::Information}, false, AlertWindow(),
                          std::move(done));
}

void NSIOScanFileRecordWindow::JoinJob() {
  if (m_Thread.joinable()) m_Thread.join();
}

void NSIOScanFileRecordWindow::StartJob(const char* nameKey, int64_t maximum,
                                        std::function<void(const std::shared_ptr<Job>&)> work) {
  // A stopped job ends before its next file; it is waited for before the next starts. One still
  // waiting for its disk to be chosen would wait for this thread: it gets no disk.
  if (m_Job) m_Job->AnswerDisk(nullptr);
  // Must come before m_Thread is assigned below: assigning to a std::thread that is still joinable
  // ends the process.
  JoinJob();
  // The name key doubles as the job's kind, so this literal has to match the one InputScanFile
  // passes.
  m_Importing = std::string_view(nameKey) == "导入扫描记录";
  m_isStop = false;
  m_isComplete = false;
  m_ProgressText->setText(TrFormat("%@...", {TrText(nameKey)}));
  // An export counts files and an import counts thousandths. The maximum is capped because the bar
  // takes an int; PostProgress scales to whatever maximum was set.
  m_Progress->setRange(0, static_cast<int>(std::min<int64_t>(maximum, INT32_MAX)));
  m_Progress->setValue(0);
  m_Job = std::make_shared<Job>();
  m_JobEnded = false;
  QPointer<NSIOScanFileRecordWindow> self(this);
  m_Thread = std::thread([self, job = m_Job, work = std::move(work)] {
    work(job);
    // Posted after `work` has posted its own result, so ExportEnded or ImportEnded runs before
    // JobEnded and ExportEnded still sees the quit waiters.
    PostToMainQueue([self, job] {
      if (self) self->JobEnded(job);
    });
  });
}

void NSIOScanFileRecordWindow::JobEnded(const std::shared_ptr<Job>& job) {
  if (job != m_Job) return;  // an earlier job's, told after the next one started
  m_JobEnded = true;
  if (m_QuitWaiters.empty()) return;
  // Posting JobEnded was the thread's last step, so this join is short. The list is emptied before
  // the callbacks run, so one that calls StopForQuit again does not change the list being walked.
  JoinJob();
  for (const std::function<void()>& ended : std::exchange(m_QuitWaiters, {})) ended();
}

void NSIOScanFileRecordWindow::StopForQuit(std::function<void()> ended) {
  if (ended) m_QuitWaiters.push_back(std::move(ended));
  CloseWin();
  // With no job running, no JobEnded is on its way, so it is called directly. Before the first job
  // both pointers are null and compare equal, so the waiter is told in that case too.
  if (m_JobEnded) JobEnded(m_Job);
}

// Called on the job's thread; the bar is read and set only in the posted function. With a maximum
// of 1000, 3000 done of 12000 gives 0.25 and a value of 250. A total of 0 shows a full bar.
void NSIOScanFileRecordWindow::PostProgress(int64_t done, int64_t total) {
  QPointer<NSIOScanFileRecordWindow> self(this);
  PostToMainQueue([self, done, total] {
    if (!self || self->m_Progress->maximum() <= 0) return;
    // A bar counts in int: very long lists are shown in proportion.
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    self->m_Progress->setValue(static_cast<int>(part * self->m_Progress->maximum()));
  });
}

void NSIOScanFileRecordWindow::SaveScanFileInfo(ScanRecordExportRequest request) {
  if (request.files.empty()) {
    Alert(Tr("保存失败，没有找到扫描的文件"));
    CloseWin();
    return;
  }
  QPointer<NSIOScanFileRecordWindow> self(this);
  // The path and the count are copied out here because the request itself is moved into the job's
  // function below.
  const QString path = QString::fromStdString(request.path);
  const auto total = static_cast<int64_t>(request.files.size());
  StartJob("SaveScanBt", total, [self, path, request = std::move(request)](const std::shared_ptr<Job>& job) {
    foundation::WriteFailure failure;
    const ScanRecordExportResult result = ExportScanRecord(
        request, job->stop,
        [self](int64_t done, int64_t all) {
          if (self) self->PostProgress(done, all);
        },
        &failure);
    PostToMainQueue([self, result, path, failure] {
      if (self) self->ExportEnded(result, path, failure);
    });
  });
}

void NSIOScanFileRecordWindow::ExportEnded(ScanRecordExportResult result, const QString& path,
                                           const foundation::WriteFailure& failure) {
  // Stopped: no file, no message. Finished while the application quits: nobody to tell.
  if (result == ScanRecordExportResult::stopped || !m_QuitWaiters.empty()) return;
  // Set before CloseEvent so that isOperation() is false and the window closes without asking
  // whether to stop.
  m_isComplete = true;
  CloseEvent();
  // Taken out of the member before the message appears, so it can run once at most. A failed write
  // drops it.
  std::function<void()> complete = std::move(handlerComplete);
  handlerComplete = nullptr;
  const std::string shownPath = UnbrokenRun(path).toStdString();
  if (result == ScanRecordExportResult::failed) {
    // Nothing was written: the caller must not go on as if the scan were saved.
    const QString why = FailureReason(failure, QFileInfo(path).fileName().toStdString());
    Alert(TrFormat("保存扫描记录失败(%@)", {shownPath}) + (why.isEmpty() ? QString() : QStringLiteral("\n") + why));
    return;
  }
  Alert(TrFormat("扫描记录已成功保存到该路径下(%@)", {shownPath}), [complete](int) {
    if (complete) complete();
  });
}

// Picks the most specific text there is: the not-replaceable reason first, then the text for the
// error number, and the system's own wording if there is none. Error 0 gives an empty string, and
// ExportEnded then adds no second line.
QString NSIOScanFileRecordWindow::FailureReason(const foundation::WriteFailure& failure, const std::string& name) {
  if (failure.error == 0) return {};
  // In the words of a failed recovery where the target said the same; else what it said.
  const char* text =
      failure.notReplaceable ? kRecoveryNotReplaceable : TargetFailureText(failure.error, failure.naming, nullptr);
  if (!text) return TrFormat("RecordWhySystem", {std::string(std::strerror(failure.error))});
  return TrFormat(NSFileRecoveryManager::FailureReasonKey(std::string(text)), {name});
}

void NSIOScanFileRecordWindow::InputScanFile(const std::string& path, const NSDiskModelPtr& onlyDisk,
                                             const std::optional<foundation::FileUser>& readAs) {
  QPointer<NSIOScanFileRecordWindow> self(this);
  // A copy, so that `readAs` and the narrowed search apply to this import alone and the public
  // environment stays as it is.
  ScanRecordImportEnvironment jobEnvironment = environment;
  jobEnvironment.readAs = readAs;
  if (onlyDisk && jobEnvironment.searchDisk) {
    jobEnvironment.searchDisk = [search = jobEnvironment.searchDisk, onlyDisk](const std::string& name,
                                                                               const std::string& kind, uint64_t size) {
      std::vector<NSDiskModelPtr> found = search(name, kind, size);
      // If the search finds disk2 and disk4 and the given disk is disk4, only disk4 is left. If
      // the given disk is not among those found, the list comes back empty.
      std::erase_if(found, [&](const NSDiskModelPtr& disk) {
        return !disk || disk->DAMediaBSDName() != onlyDisk->DAMediaBSDName();
      });
      return found;
    };
  }
  StartJob("导入扫描记录", kImportSteps, [self, path, jobEnvironment](const std::shared_ptr<Job>& job) mutable {
    // Filled in here because the question needs the Job, which exists only once StartJob has made
    // it. That changes the captured copy, hence `mutable`.
    if (!jobEnvironment.chooseDisk)
      jobEnvironment.chooseDisk = [self, job](const std::vector<NSDiskModelPtr>& disks) {
        return AskFromJob(self, job, disks);
      };
    // Shared, so that copying the posted function copies a pointer and not the whole scan; the
    // contents are moved out on the main queue.
    auto loaded = std::make_shared<ScanRecordImport>();
    const ScanRecordImportResult result =
        ImportScanRecord(path, jobEnvironment, job->stop, *loaded, [self](int64_t done, int64_t all) {
          if (self) self->PostProgress(done, all);
        });
    PostToMainQueue([self, result, loaded, path] {
      if (self) self->ImportEnded(result, std::move(*loaded), path);
    });
  });
}

void NSIOScanFileRecordWindow::ImportEnded(ScanRecordImportResult result, ScanRecordImport loaded,
                                           const std::string& path) {
  // The result can already be queued when the user stops, so m_isStop is tested as well: even a
  // finished import is then dropped.
  if (result == ScanRecordImportResult::stopped || m_isStop.load()) return;
  if (result == ScanRecordImportResult::imported) {
    m_isComplete = true;
    CloseEvent();
    if (handlerInputData) handlerInputData(std::move(loaded));
    return;
  }
  // Closes before any message, so AlertWindow picks the window this one was shown over, if there
  // is one.
  CloseWin();
  switch (result) {
    case ScanRecordImportResult::cancelled:
      break;  // the user said no to every disk: nothing to tell
    case ScanRecordImportResult::newerVersion:
      Alert(Tr("导入失败，因软件版本太低，请前往官网下载最新版本."));
      break;
    case ScanRecordImportResult::needsKext:
      // The order of the titles matters: the first button answers kAlertFirstButtonReturn, which
      // opens the tutorial, and the other does nothing.
      CurrentAlertPresenter()({QString(), Tr("HighSierraTitle"), {Tr("查看教程"), Tr("取消")}, QMessageBox::Warning},
                              true, AlertWindow(), [](int response) {
                                if (response != kAlertFirstButtonReturn) return;
                                OpenUrl(SipTutorialPage(NSLanguage::shareInstance().International() != 0,
                                                        NSTools::shareInstance().AppleCPU()));
                              });
      break;
    // The exact reason first, then what it means for the import.
    case ScanRecordImportResult::notARegularFile:
      Alert(TrFormat("NotARegularFile", {QFileInfo(QString::fromStdString(path)).fileName().toStdString()}) +
            QStringLiteral("\n") + Tr("RecordNotImported"));
      break;
    case ScanRecordImportResult::notOpened:
      Alert(TrFormat("RecordNotOpened", {QFileInfo(QString::fromStdString(path)).fileName().toStdString(),
                                         std::string(std::strerror(loaded.openError))}) +
            QStringLiteral("\n") + Tr("RecordNotImported"));
      break;
    case ScanRecordImportResult::diskUnreadable:
      Alert(Tr("导入失败，无法读取磁盘数据，请重启软件和检查设备连接状态。"));
      break;
    case ScanRecordImportResult::malformed:
      // The line number is unsigned and the format takes a signed value; the cap keeps a huge
      // number from turning negative.
      Alert(TrFormat("ScanRecordMalformed", {loaded.malformedField, static_cast<int64_t>(std::min<uint64_t>(
                                                                        loaded.malformedLine, INT64_MAX))}));
      break;
    default:
      Alert(Tr("ErrWhenOpenHistoryObject"));
  }
}

void NSIOScanFileRecordWindow::StopBtEvent() { CloseEvent(); }

void NSIOScanFileRecordWindow::CloseEvent() {
  if (!isOperation()) {
    CloseWin();
    return;
  }
  QPointer<NSIOScanFileRecordWindow> self(this);
  // The job goes on while the question is open. Only the first button stops it, and the QPointer
  // covers a window destroyed before the answer.
  CurrentAlertPresenter()(
      {QString(), Tr("扫描记录正在处理中，是否立即停止"), {Tr("StopSave"), Tr("取消")}, QMessageBox::Warning}, true,
      this, [self](int response) {
        if (self && response == kAlertFirstButtonReturn) self->CloseWin();
      });
}

// Also the normal way to close after a finished job, so m_isStop being true does not mean that the
// user stopped anything. It does not join, so the main thread is not held up. CloseHandler runs on
// each call.
void NSIOScanFileRecordWindow::CloseWin() {
  m_isStop = true;
  m_isComplete = true;
  if (m_Job) m_Job->Stop();
  // A question still open about the stopped import's disk goes with it.
  if (NSDiskChooseWindow* chooser = NSDiskChooseWindow::sharedIfCreated()) chooser->CancelBtEvent();
  hide();
  if (CloseHandler) CloseHandler();
}

void NSIOScanFileRecordWindow::closeEvent(QCloseEvent* event) {
  // Ignored so that Qt does not close the window by itself: it has to stay while the question is
  // open, and CloseWin hides it.
  event->ignore();
  CloseEvent();
}
