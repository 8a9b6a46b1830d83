/*
 * Connects the main window's hooks to the flows around saved scans, and keeps no scan data itself.
 * A record comes either from the automatic file of the disk about to be scanned or from a file the
 * user picks; NSIOScanFileRecordWindow loads it and hands it to ShowLoadedScan, which moves the
 * window to the results page on the main queue. Leaving works the other way: going home or
 * quitting may first ask the page to save, and goes on only from the save's completion. Alert
 * answers are numbered by button order, 1000 for the first.
 */
#include "ScanRecordFlows.h"

#include "MainQueue.h"
#include "NSHomeWindowController.h"
#include "NSIOScanFileRecordWindow.h"
#include "NSTools.h"
#include "ScanRecordFolder.h"
#include "ScanRecordReader.h"
#include "SetupAlert.h"
#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "ShellServices.h"
#include "UserFileDialog.h"
#include "UserFileRights.h"

#include <QFileDialog>
#include <QPointer>

#include <cstdio>

namespace {

// The unload hook is optional and runs before Exit, since nothing after the end of the process
// could still call it.
void UnloadKextAndExit() {
  if (ShellServices::shared().unloadKext) ShellServices::shared().unloadKext();
  NSTools::shareInstance().Exit();
}

// Runs the dialog to its end before returning. Nullopt covers both a cancelled dialog and one
// accepted without a file, so callers have a single case to check.
std::optional<QString> ChooseRecordFile(QWidget* window) {
  // At the desktop user's home, also as root acting for that user (root's own is not theirs).
  UserFileDialog dialog(window, foundation::DesktopFileUser(),
                        QString::fromStdString(NSTools::shareInstance().HomePath()));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("*.dat"));
  dialog.setLabelText(QFileDialog::Accept, Tr("打开"));
  ShowToTheUser(dialog);
  ShowLeftToRight(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

// True when the record was saved by a scan of this disk: same kind (both absent counts as the
// same) and same name.
bool SameDisk(const scan_record::DiskInfo& info, const NSDiskModel& disk) {
  const QString kind = disk.DAVolumeKind();
  // A record without a kind matches only a disk whose kind is empty; a record with one must equal
  // it exactly. The name alone would not do, as two disks can carry the same label.
  const bool sameKind = info.VolumeKind ? QString::fromStdString(*info.VolumeKind) == kind : kind.isEmpty();
  return sameKind && QString::fromStdString(info.MediaName) == disk.Name();
}

}  // namespace

// The hooks capture `this`, so the object must stay in place and outlive every call the window
// makes through them. The replaceable steps are looked up when a flow runs, so one assigned after
// construction still takes effect.
ScanRecordFlows::ScanRecordFlows(NSHomeWindowController& home) : m_Home(home) {
  recordFolder = ScanRecordFolder;
  handlerChooseRecordFile = [this] { return ChooseRecordFile(m_Home.window()); };
  handlerExit = UnloadKextAndExit;
  m_Home.isAutoImportScan = [this](const NSDiskModelPtr& disk, int64_t mode, std::function<void()> proceed) {
    isAutoImportScan(disk, mode, std::move(proceed));
  };
  m_Home.handlerInputScan = [this] { InputScanBtEvent(); };
  m_Home.handlerSaveScan = [this] { SaveScanBtEvent(); };
  m_Home.handlerBackHome = [this] { BackHomeBtEvent(); };
  m_Home.handlerQuitOnScanPage = [this] { QuitApp(); };
}

// Decides whether Next goes straight on, stops, or waits for an answer. `proceed` runs at once
// when there is no usable record to offer, and after the answer when the user prefers a new scan.
void ScanRecordFlows::isAutoImportScan(const NSDiskModelPtr& disk, int64_t mode, std::function<void()> proceed) {
  // A null disk gives no path, and the test below returns on that, so the later uses of `*disk`
  // are reached only with a disk.
  const std::optional<std::string> path =
      disk ? scan_record::AutomaticRecordPath(recordFolder(disk), disk->Name().toStdString()) : std::nullopt;
  ScanRecordHeader header;
  // The order of the tests matters: the path is dereferenced only once it is known to exist, and
  // DiskInfo is looked at only after the header was read.
  if (!path || !ScanRecordReader(*path).ReadHeader(header, true) || !header.DiskInfo) {
    proceed();
    return;
  }
  // Another mode's record, or a record of another disk that shares the name (another kind):
  // no offer, and the record stays for its own disk.
  if (scan_record::ScanModeOf(header.DiskInfo->RecoveryType) != mode || header.DiskInfo->RecoveryType.empty() ||
      !SameDisk(*header.DiskInfo, *disk)) {
    proceed();
    return;
  }
  // A scan that ran to its end has nothing to continue; the new scan's record replaces it.
  if (scan_record::ReachedItsEnd(*header.DiskInfo)) {
    std::remove(path->c_str());  // a failed deletion changes nothing
    proceed();
    return;
  }
  NSIOScanFileRecordWindow& window = NSIOScanFileRecordWindow::shareInstance();
  // While another import runs, this Next ends here: `proceed` is neither called nor kept, and the
  // record file stays as it is.
  if (window.isOperation()) {
    ShowSetupAlert({QStringLiteral("正在导入中..."),
                    {QStringLiteral("确定")},
                    QMessageBox::Information,
                    false,
                    QStringLiteral("提示")},
                   m_Home.window());
    return;
  }
  // Answer 1000 resumes the record and leaves `proceed` uncalled; any other answer deletes the
  // record and starts the new scan. The path is copied into the completion because the presenter
  // may call it after this method has returned.
  ShowSetupAlert({QStringLiteral("IsContinue"),
                  {QStringLiteral("Continue"), QStringLiteral("RetScan")},
                  QMessageBox::Information,
                  false,
                  QStringLiteral("提示")},
                 m_Home.window(), [this, disk, path = *path, proceed = std::move(proceed)](int response) {
                   if (response == 1000) {
                     NSIOScanFileRecordWindow& records = NSIOScanFileRecordWindow::shareInstance();
                     records.showWindow(m_Home.window());
                     // The record is resumed on the disk the user picked, never on another of its label.
                     records.InputScanFile(path, disk);
                     records.handlerInputData = [this](ScanRecordImport loaded) {
                       ShowLoadedScan(std::move(loaded), true);
                     };
                     return;
                   }
                   std::remove(path.c_str());  // a failed deletion changes nothing
                   proceed();
                 });
}

// Passes no disk to the reader, unlike the resume flow, which ties the record to the disk the user
// selected. A cancelled choice leaves the window untouched.
void ScanRecordFlows::InputScanBtEvent() {
  const std::optional<QString> chosen = handlerChooseRecordFile();
  if (!chosen || chosen->isEmpty()) return;
  NSIOScanFileRecordWindow& window = NSIOScanFileRecordWindow::shareInstance();
  window.showWindow(m_Home.window());
  window.handlerInputData = [this](ScanRecordImport loaded) { ShowLoadedScan(std::move(loaded), false); };
  // Picked by the user: read with the user's rights.
  window.InputScanFile(chosen->toStdString(), nullptr, foundation::DesktopFileUser());
}

void ScanRecordFlows::ShowLoadedScan(ScanRecordImport loaded, bool resumesDiskRecord) {
  // A disk's own record goes on past its saved point: 52428800 becomes 62914560 after adding
  // 10485760. A record picked by the user keeps 52428800.
  const int64_t shift = resumesDiskRecord ? kResumeShift : 0;
  QPointer<QWidget> window(m_Home.window());
  // The posted lambda is not mutable, so its captures are const; through the shared pointer it can
  // still move the large lists out instead of copying them.
  auto scan = std::make_shared<ScanRecordImport>(std::move(loaded));
  PostToMainQueue([this, window, scan, shift, resumesDiskRecord] {
    // The window may be gone by the time the queue gets here, so it is checked before anything is
    // reached through m_Home.
    if (!window) return;
    NSHomeWindowController& home = m_Home;
    for (QWidget* view :
         {static_cast<QWidget*>(home.SelectScanDiskScrollView), static_cast<QWidget*>(home.SelectScanModeView),
          static_cast<QWidget*>(home.SelectScanFileTypeView), static_cast<QWidget*>(home.SelectScanDiskToolView),
          static_cast<QWidget*>(home.SelectScanModeToolView), static_cast<QWidget*>(home.SelectScanFileToolView),
          static_cast<QWidget*>(home.BackHomeBt), static_cast<QWidget*>(home.SaveScanBt)}) {
      view->hide();
    }
    home.setEScanViewType(EScanViewScan);
    NSScanFileViewInterface* page = home.ScanFileView();
    if (page == nullptr) return;
    // The lists are moved into the page, so `scan` must not be read for them after this call. Only
    // the scan point is shifted; the start and end of the range stay as recorded.
    page->InputScanFile(scan->disk, std::make_shared<std::vector<std::string>>(scan->scanFileType),
                        static_cast<uint64_t>(scan->scanPoint + shift), static_cast<uint64_t>(scan->startPoint),
                        static_cast<uint64_t>(scan->endPoint), std::move(scan->files), std::move(scan->typeList),
                        std::move(scan->pathList), std::move(scan->timeList), scan->scanMode, resumesDiskRecord);
  });
}

void ScanRecordFlows::SaveScanBtEvent() {
  // The empty completion means that nothing follows the save: the user stays on the results page.
  if (NSScanFileViewInterface* page = m_Home.ScanFileView()) page->SaveScanData([] {});
}

// Drops the page's results before switching back to the disk choice. Callers that want them kept
// must save first.
void ScanRecordFlows::GoHome() {
  if (NSScanFileViewInterface* page = m_Home.ScanFileView()) page->ClearData();
  m_Home.setEScanViewType(EScanViewDisk);
}

// Asks only when the page says it cannot simply be left. Then 1000 saves and goes home, 1001 goes
// home without saving, and 1002 stays.
void ScanRecordFlows::BackHomeBtEvent() {
  NSScanFileViewInterface* page = m_Home.ScanFileView();
  if (page == nullptr || page->isBackHome()) {
    GoHome();
    return;
  }
  ShowSetupAlert({QStringLiteral("是否将扫描记录保存后并且返回"),
                  {QStringLiteral("保存"), QStringLiteral("返回首页"), QStringLiteral("取消")},
                  QMessageBox::Information,
                  false,
                  QStringLiteral("返回首页")},
                 m_Home.window(), [this, page](int response) {
                   // Home after saving only once the record is written; a cancelled or failed save stays.
                   if (response == 1000)
                     page->SaveScanData([this] { GoHome(); });
                   else if (response != 1002)
                     GoHome();
                 });
}

// Unlike going home, this asks every time, without consulting isBackHome. 1001 quits without
// saving and 1002 keeps the program running.
void ScanRecordFlows::QuitApp() {
  ShowSetupAlert({QStringLiteral("是否将扫描记录保存后并且退出程序"),
                  {QStringLiteral("保存"), QStringLiteral("OutApp"), QStringLiteral("取消")},
                  QMessageBox::Information,
                  false,
                  QStringLiteral("ExitApp")},
                 m_Home.window(), [this](int response) {
                   if (response == 1000) {
                     // Quit only once the record is written; a cancelled or failed save keeps running.
                     if (NSScanFileViewInterface* page = m_Home.ScanFileView())
                       page->SaveScanData([this] { ExitAfterSaves(); });
                   } else if (response != 1002) {
                     ExitAfterSaves();
                   }
                 });
}

void ScanRecordFlows::ExitAfterSaves() {
  // handlerExit is read when the saves have stopped, not when the wait begins, so the handler set
  // at that moment is the one that ends the process.
  m_Home.AfterSavesStop([this] { handlerExit(); });
}
