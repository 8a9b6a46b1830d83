#pragma once
// The recovery progress window: saves the found files it is given into the target folder from a
// thread of its own through its recovery client, a few in flight at a time (the service writes
// them one after another and tells each end), in one of three folder layouts, each under a name
// free in its folder; shows the saved count, the file in progress and its bar; ends with the
// numbers saved and failed and the first failure's reason. A stop ends the run the same way once
// the files in flight are settled: the service is asked to stop them (the file being written is
// removed) and they end within kStopGrace; a service that does not end them then is ended, so
// that nothing is written after the stop. While saves wait on the disk past the answer limit, the
// window asks the service whether the disk answers, and says so on its progress line when it does
// not; a stop or an end then says the disk did not answer, and counts the files not saved as
// stopped. A target folder that is no longer the folder the run began in (moved, removed,
// another folder or a link put in its place, or closed to the user), looked at every quarter
// second and at once after a refusal it may explain, ends the run as a stop does, saying so:
// nothing is made or written where its path leads now, since every save carries the identity of
// its folder, held once for the run. The lock the window shares with the save thread is never held
// across a call on the target's file system.

#include "FolderIdentity.h"
#include "NSDiskModel.h"
#include "NSFileData.h"
#include "RecoveryRunFolder.h"
#include "RecoveryTargetPaths.h"
#include "SaveFolderHold.h"
#include "ScanServiceConnection.h"

#include "DesktopOpen.h"
#include "HandOff.h"
#include "NSSmallWindow.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class NSButton;
class NSFileRecoveryManager;
class NSViewColor;
class QLabel;
class QTimer;

class NSRecvoeryFileWindow : public NSSmallWindow {
  Q_OBJECT
 public:
  explicit NSRecvoeryFileWindow(QWidget* parent = nullptr);
  ~NSRecvoeryFileWindow() override;

  // Prepares a run and starts the save thread; nothing for an empty list (main thread).
  // `madeTarget`: the folders made for the target itself, parents first; they are the run's, and
  // go at its end when it left them empty.
  void RecoveryFile(const NSFileList& files, const QString& path, const NSDiskModelPtr& disk, int64_t eType,
                    std::vector<std::string> madeTarget = {});
  // Shows the window over the middle of the parent's window, and keeps it above that window until
  // it closes: a click on the main window, which still takes clicks, does not bury it.
  void Show(QWidget* parent);
  // True while a run is under way (its end not yet shown) and the window is neither stopped nor
  // closed.
  bool isRecovery() const;
  // Stops a run under way, which then ends with what was saved; closes the window otherwise.
  void StopRecoveryBtEvent();
  // Closes the window; a run under way stops first, without an end alert.
  void CloseEvent();
  // Ends the run because the application quits, nobody told: a run under way ends its files in
  // flight at once, a run already stopping settles them as its stop does; the folders the run made
  // that are still empty go. `ended` runs on the main thread once the run has let go of the
  // target (at once when no run is going); the window closes then.
  void StopForQuit(std::function<void()> ended);
  // How long a stop waits for the files in flight to end.
  static constexpr std::chrono::milliseconds kStopGrace{2000};
  // Saves sent and not yet ended at most: enough that the client's work overlaps the service's.
  static constexpr int64_t kFilesInFlight = 32;
  // A full flight takes new files again once this many have ended.
  static constexpr int64_t kFilesRefilled = 8;
  // The bar, for `done` of `total` bytes of the file in progress (any thread). It shows the whole
  // run: the files before this one and this one's share, so a run of small files still moves it.
  void Progress(int64_t total, int64_t done);
  // The part of the bar that is filled, 0 to 1: `fileIndex` files of `fileCount` are behind, and
  // `done` of `total` bytes of the one in progress.
  static double RunShare(int64_t fileIndex, int64_t fileCount, int64_t done, int64_t total);
  void UpdateLanguage();

  // The end alert's text: the folder when every file was saved; else how many were saved, how
  // many failed, and why the first failure failed (`firstFailure` as the save ended with it, for
  // the file named `failedName`). A stopped run says how many of all were saved; one whose disk did
  // not answer says so. One whose target folder changed under it (`targetChange`) says what became
  // of the folder and how many files were left unrecovered, without naming the old path as theirs.
  static QString EndText(int64_t saved, int64_t failed, int64_t count, const std::string& folder,
                         const std::optional<std::string>& firstFailure, bool stopped = false,
                         const std::string& failedName = {}, bool diskNoAnswer = false,
                         FolderChange targetChange = FolderChange::none);

  // The by-type layout's folder name of each type group in the interface language. Taken on the
  // main thread before a save starts: a language change clears the string table there.
  using CategoryFolderNames = std::map<std::string, std::string, std::less<>>;
  static CategoryFolderNames TakeCategoryFolderNames();
  // Target of one file in each layout; nullopt when the file cannot be given a safe name.
  // `folders`: the folders layout 0 made so far in this recovery; the folders made for this file
  // are added to `made`. With `inFlight` the name is held there for a save in flight. A folder that
  // could not be made or held says why in `folderFailure`, as does a path longer than the target
  // takes (`tooDeep`) and a layout that `stopped` ended (ECANCELED). The folder the file goes into,
  // held once for the run (`folders`), goes to `into`: its saves carry its identity.
  static std::optional<std::string> TargetPath(
      const NSFileData& file, const std::string& savePath, int64_t eType, const CategoryFolderNames& categoryNames,
      recovery_paths::PathLayoutFolders& folders, std::vector<std::string>* made = nullptr,
      recovery_paths::NamesInFlight* inFlight = nullptr, recovery_paths::FolderFailure* folderFailure = nullptr,
      const recovery_paths::PathLayoutFolders::Stopped& stopped = {}, std::optional<SaveFolderHold>* into = nullptr);

  int64_t lSaveSuccessfulFileNum() const;
  int64_t FailedFileNum() const;
  QLabel* RecoverNumText() const { return m_RecoverNumText; }
  QLabel* RecoverFileNameText() const { return m_RecoverFileNameText; }
  QMessageBox* EndAlert() const { return m_EndAlert; }

  std::function<void()> handlerClose;
  // How long the recovery client waits for its service's answer (set before a run).
  std::chrono::milliseconds serviceAnswerLimit = kServiceAnswerLimit;
  // Hands the target folder to the file manager; an alert names it when that fails.
  DesktopOpener openFolder = OpenUrl;
  // The run has ended (main thread, before the end alert): files saved, files failed.
  std::function<void(int64_t saved, int64_t failed)> handlerFinished;

 protected:
  void closeEvent(class QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the save thread shares with the window and the client's reply thread.
  struct Run {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t inFlight = 0;  // saves sent and not yet ended
    // The save thread waits for fewer saves in flight than this: an end above it wakes nobody.
    int64_t wakeBelow = INT64_MAX;
    bool stop = false;
    bool quit = false;          // stopped for the application's end: nobody is told
    bool serviceEnded = false;  // the service hung and was ended: the run ends
    // Since when the saves in flight have waited: the first sent, or the latest ended.
    std::chrono::steady_clock::time_point lastEnd;
    bool diskSilent = false;    // the service says the disk has not answered for the answer limit
    bool diskNoAnswer = false;  // the run was stopped, or a save ended, while the disk was silent
    // What became of the target folder, when the run was stopped for it.
    FolderChange targetChange = FolderChange::none;
    int64_t saved = 0;
    int64_t failed = 0;
    std::optional<std::string> firstFailure;  // the failure text of the first file that failed
    std::string firstFailureName;             // and its name
    int64_t firstFailureIndex = INT64_MAX;    // in the run's order: files in flight end in any order
    // A file refused in a way a change of the target explains (its folder replaced, the user's
    // rights refused, its folder not opened): counted only once the target was looked at.
    struct Refusal {
      int64_t index = 0;
      std::string name;  // the file's, or the folder's that could not be made
      std::string failure;
      std::string folderName;  // the folder refused
      bool inTarget = false;   // that folder is the target itself
    };
    std::vector<Refusal> refusals;
    MadeFolderTree madeFolders;
    // Where the run's folders begin, held since it began: what the run removes goes through it.
    std::shared_ptr<const RecoveryRunFolder> folder;
    recovery_paths::NamesInFlight names;  // the targets of the saves in flight
    // The file shown last, and whether the main queue has yet to show it.
    int64_t shownIndex = 0;
    std::string shownName;
    bool showPosted = false;
    // Counts the failure of the run's file `index` and logs it with its reason.
    void Failed(const std::string& name, const std::string& failure, int64_t index);
    // The folders the run made, taken (mutex held) to be removed where nothing was saved into them
    // once the lock is let go: the target's file system may keep the removal waiting.
    struct MadeFolders {
      std::shared_ptr<const RecoveryRunFolder> folder;
      MadeFolderTree made;
      void RemoveEmpty() const;
    };
    MadeFolders TakeMadeFolders();
    // Waits (the lock held) until `ready`, meanwhile looking now and then whether the target is
    // still the folder the run began in: saves a slow disk holds keep no change unnoticed. The
    // refusals noted meanwhile are settled first.
    template <typename Ready>
    void WaitWatching(std::unique_lock<std::mutex>& lock, const FolderWatch& target, Ready ready);
    // The target folder changed: the run stops, and says why at its end (the lock held).
    void StopForTargetChange(FolderChange change);
    // Notes a refusal for the save thread to settle (the lock held).
    void Refused(Refusal refusal);
    // Looks at the target (out of the lock): the refusals noted are the files a change left when it
    // changed, else each fails with its reason, a folder inside the target that refused the user
    // named as such.
    void SettleRefusals(std::unique_lock<std::mutex>& lock, const FolderWatch& target);
  };

  static void SaveLoop(std::shared_ptr<Run> run, NSFileList files, std::string savePath, NSDiskModelPtr disk,
                       int64_t eType, CategoryFolderNames categoryNames, std::shared_ptr<NSFileRecoveryManager> client,
                       QPointer<NSRecvoeryFileWindow> window);
  // Sends the save of one file: failed when the file has no save (counted), not sent once the run
  // was stopped or its service ended.
  enum class Sending { sent, failed, notSent };
  static Sending SaveOne(const std::shared_ptr<Run>& run, int64_t index, const NSFileDataPtr& file,
                         const std::string& target, std::optional<SaveFolderHold> into, const NSDiskModelPtr& disk,
                         const std::shared_ptr<NSFileRecoveryManager>& client, const std::string& savePath);
  // Waits until the saves in flight end, or a stop ends them, a change of the target among the
  // stops (save thread).
  static void SettleFiles(const std::shared_ptr<Run>& run, const std::shared_ptr<NSFileRecoveryManager>& client,
                          const FolderWatch& target);
  // Shows the file sent last, posting to the main queue only when it has shown the one before.
  static void ShowSent(const std::shared_ptr<Run>& run, int64_t index, int64_t count, const std::string& name,
                       QPointer<NSRecvoeryFileWindow> window);
  void ShowFile(int64_t index, int64_t count, const std::string& name);
  void ShowEnd(int64_t saved, int64_t failed, int64_t count, const std::optional<std::string>& firstFailure,
               const std::string& failedName, bool stopped, bool diskNoAnswer, FolderChange targetChange);
  // Asks the service about the run's disk while its saves have waited the answer limit with none
  // ended; else the disk counts as answering (main thread, each second).
  void AskDiskSilence();
  void ShowDiskSilence(bool silent);
  // The file line, and the disk's message while it is silent, whole.
  void ShowFileLine();
  // The save thread of `run` has ended (main thread): those waiting for it to let go are told.
  void SaveThreadEnded(const std::shared_ptr<Run>& run);
  // Closes the window and tells those waiting (the save thread has ended or never ran).
  void LetGoForQuit();
  // The one stop of a run: the save thread asks for nothing further and settles the file in progress.
  void StopRun(bool quit);
  void StopThread();
  // Has the files in flight and then the run's empty folders removed when the process ends at once
  // (AbruptEndSteps.h).
  void WatchAbruptEnd();
  void Layout();
  // Puts the window, and its end alert when shown, back above the window it was shown over.
  void StayAbove();

  std::shared_ptr<Run> m_Run;
  std::thread m_SaveThread;
  std::shared_ptr<NSFileRecoveryManager> m_FileRecoveryManager;
  QString m_SavePath;
  int64_t m_FileCount = 0;
  int64_t m_FileIndex = 0;  // the file in progress, main thread
  bool m_Closed = false;
  bool m_Ended = false;          // the run's end was shown, main thread
  bool m_SaveLoopEnded = false;  // the save thread has nothing left to do, main thread
  QLabel* m_RecoverNumText = nullptr;
  QLabel* m_RecoverFileNameText = nullptr;
  NSViewColor* m_ContentView = nullptr;
  NSViewColor* m_ProgressBackground = nullptr;
  NSViewColor* m_Progress = nullptr;
  NSButton* m_StopBt = nullptr;
  QPointer<QMessageBox> m_EndAlert;
  QTimer* m_SilenceTimer = nullptr;
  std::string m_Device;  // the disk the run reads, named as in the device folder
  QString m_FileLine;    // the file line's figures
  bool m_DiskSilent = false;
  QPointer<QWidget> m_Over;                          // the window it was shown over
  std::vector<std::function<void()>> m_QuitWaiters;  // StopForQuit's, told once the save thread ends
  uint64_t m_AbruptEndStep = 0;                      // WatchAbruptEnd's, while the run's thread runs
};
