#pragma once
// The scan-record window: writes the current scan as a scan record (export) or reads one back
// into found files and trees (import), each on a thread of its own, while it shows what it does,
// a bar and a stop button. One window per process; one job at a time (see isOperation).

#include "NSAlert.h"
#include "NSSmallWindow.h"
#include "ScanRecordJobs.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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
  // loaded scan on success, failures are reported here.
  void InputScanFile(const std::string& path);
  // A job runs.
  bool isOperation() const { return !m_isStop.load() && !m_isComplete.load(); }

  void StopBtEvent();
  // The stop button and the close button: closes at once when idle, else asks first.
  void CloseEvent();
  // Stops the job before its next file and closes.
  void CloseWin();
  void UpdateLanguage();

  std::function<void()> handlerComplete;
  ScanRecordImportHandler handlerInputData;
  std::function<void()> CloseHandler;
  // Where the import looks for disks and the kernel extension; the process's own by default.
  ScanRecordImportEnvironment environment;

  QLabel* ProgressText() const { return m_ProgressText; }
  QProgressBar* Progress() const { return m_Progress; }

 protected:
  void closeEvent(class QCloseEvent* event) override;

 private:
  // What the job thread shares with the window.
  struct Job {
    std::atomic<bool> stop{false};
  };
  void StartJob(const char* nameKey, int64_t maximum, std::function<void(Job&)> work);
  void JoinJob();
  void PostProgress(int64_t done, int64_t total);
  void Alert(const QString& informative, std::function<void(int)> done = {});
  void ExportEnded(ScanRecordExportResult result, const QString& path);
  void ImportEnded(ScanRecordImportResult result, ScanRecordImport loaded);
  void Layout();

  std::atomic<bool> m_isStop{true};
  std::atomic<bool> m_isComplete{true};
  std::shared_ptr<Job> m_Job;
  std::thread m_Thread;
  bool m_Importing = false;
  NSViewColor* m_ContentView = nullptr;
  QLabel* m_ProgressText = nullptr;
  QProgressBar* m_Progress = nullptr;
  NSButton* m_StopBt = nullptr;
};
