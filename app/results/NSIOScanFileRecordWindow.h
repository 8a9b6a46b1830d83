#pragma once
// The scan-record window: writes the current scan as a scan record (export) or reads one back
// into found files and trees (import), each on a thread of its own, while it shows what it does,
// a bar and a stop button. One window per process; one job at a time (see isOperation).

#include "NSAlert.h"
#include "NSSmallWindow.h"
#include "ScanRecordJobs.h"

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class NSButton;
class NSViewColor;
class QLabel;
class QProgressBar;

// Receives a successful import on the main queue.
using ScanRecordImportHandler = std::function<void(ScanRecordImport loaded)>;

class NSIOScanFileRecordWindow : public NSSmallWindow {
  Q_OBJECT
 public:
  // How the window's alerts are shown: a sheet over the window or application-modal; the answer
  // (1000, 1001, ...) goes to `done`. Tests replace it.
  using AlertPresenter =
      std::function<void(const NSAlertContent& content, bool sheet, QWidget* window, std::function<void(int)> done)>;
  static AlertPresenter& CurrentAlertPresenter();
  // How the window asks which of several matching disks an import reads its record onto: `done`
  // gets one of them, or null to cancel the import (main thread). Tests replace it.
  using DiskChooser =
      std::function<void(std::vector<NSDiskModelPtr> disks, QWidget* window, std::function<void(NSDiskModelPtr)> done)>;
  static DiskChooser& CurrentDiskChooser();

  static NSIOScanFileRecordWindow& shareInstance();
  // The window when it has been made, else null (a language change relabels only a made one).
  static NSIOScanFileRecordWindow* sharedIfCreated();
  explicit NSIOScanFileRecordWindow(QWidget* parent = nullptr);
  ~NSIOScanFileRecordWindow() override;

  // Shows the window over the sender's window.
  void showWindow(QWidget* sender);
  // Starts an export of the snapshot in `request` and returns at once; an empty list is refused
  // with a message. After a successful write and its message, handlerComplete runs once; a failed
  // write is reported as a failure and handlerComplete does not run.
  void SaveScanFileInfo(ScanRecordExportRequest request);
  // Starts an import of the record at `path` and returns at once; handlerInputData gets the
  // loaded scan on success, failures are reported here. When several attached disks match the
  // record the user chooses one (a cancelled choice ends the import with nothing loaded and no
  // message); `onlyDisk`, when given, is the one disk the record may be read onto (a resume of
  // the disk the user picked), and nothing is asked. `readAs`: whose rights the record is opened
  // with (the user's a root run acts for, for a record that user picked); a path that is no regular
  // file is refused at once, with its reason.
  void InputScanFile(const std::string& path, const NSDiskModelPtr& onlyDisk = nullptr,
                     const std::optional<foundation::FileUser>& readAs = std::nullopt);
  // A job runs.
  bool isOperation() const { return !m_isStop.load() && !m_isComplete.load(); }

  void StopBtEvent();
  // The stop button and the close button: closes at once when idle, else asks first.
  void CloseEvent();
  // Stops the job before its next file and closes.
  void CloseWin();
  // Stops the job because the application quits, nobody told; `ended` runs on the main thread once
  // its thread has ended (an export's unfinished file then removed), at once when none runs.
  void StopForQuit(std::function<void()> ended);
  void UpdateLanguage();

  std::function<void()> handlerComplete;
  ScanRecordImportHandler handlerInputData;
  std::function<void()> CloseHandler;
  // Where the import looks for disks and the kernel extension; the process's own by default.
  // Without a chooseDisk of its own an import asks through CurrentDiskChooser.
  ScanRecordImportEnvironment environment;

  QLabel* ProgressText() const { return m_ProgressText; }
  QProgressBar* Progress() const { return m_Progress; }

 protected:
  void closeEvent(class QCloseEvent* event) override;

 private:
  // What the job thread shares with the window: the stop, and the disk chosen on the main queue
  // while the job waits for it.
  struct Job {
    std::atomic<bool> stop{false};
    void Stop();
    void AnswerDisk(NSDiskModelPtr disk);
    // Null when stopped before an answer came.
    NSDiskModelPtr WaitForDisk();

   private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Answered = false;
    NSDiskModelPtr m_Disk;
  };
  void StartJob(const char* nameKey, int64_t maximum, std::function<void(const std::shared_ptr<Job>&)> work);
  // The import's chooseDisk: asks on the main queue, waits on the job's thread.
  static NSDiskModelPtr AskFromJob(QPointer<NSIOScanFileRecordWindow> self, const std::shared_ptr<Job>& job,
                                   const std::vector<NSDiskModelPtr>& disks);
  void JoinJob();
  // The thread of `job` has ended (main thread): those waiting for it are told.
  void JobEnded(const std::shared_ptr<Job>& job);
  void PostProgress(int64_t done, int64_t total);
  void Alert(const QString& informative, std::function<void(int)> done = {});
  // The window a message belongs to: this one while shown, else the one it was shown over (its
  // job's end is told after it closed).
  QWidget* AlertWindow();
  void ExportEnded(ScanRecordExportResult result, const QString& path, const foundation::WriteFailure& failure);
  // Why the record `name` could not be written, told after the failure; empty when not known.
  static QString FailureReason(const foundation::WriteFailure& failure, const std::string& name);
  void ImportEnded(ScanRecordImportResult result, ScanRecordImport loaded, const std::string& path);
  void Layout();

  std::atomic<bool> m_isStop{true};
  std::atomic<bool> m_isComplete{true};
  std::shared_ptr<Job> m_Job;
  std::thread m_Thread;
  bool m_Importing = false;
  bool m_JobEnded = true;                            // main thread
  std::vector<std::function<void()>> m_QuitWaiters;  // StopForQuit's, told once the job's thread ends
  NSViewColor* m_ContentView = nullptr;
  QLabel* m_ProgressText = nullptr;
  QProgressBar* m_Progress = nullptr;
  NSButton* m_StopBt = nullptr;
  QPointer<QWidget> m_Over;  // the window it was shown over
};
