#pragma once
// The results page: starts a scan through a scan driver of its own, shows its progress and
// remaining time, the trees and the file list as they fill, lets the user check files, and runs
// the recovery flow (refusals, layout question, folder choice, target checks) that hands the
// checked files to the recovery window.

#include "NSPreViewFileListManager.h"
#include "NSRecvoeryFileWindow.h"
#include "NSScanAnimationView.h"
#include "NSViewColor.h"
#include "NSScanDataManager.h"
#include "RecoveryTargetCheck.h"
#include "ScanRecordAutosave.h"
#include "ScanRecordJobs.h"
#include "ScanFileViewInterface.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class NSFileListPreView;
class NSFileThumbPreView;
class NSPreviewWindows;
class NSResultTreePane;
class QLabel;
class QLineEdit;
class QSplitter;
class QStackedWidget;
class QThreadPool;
class QTimer;

class NSScanFileView : public QWidget, public NSScanFileViewInterface {
  Q_OBJECT
 public:
  explicit NSScanFileView(QWidget* parent = nullptr,
                          std::shared_ptr<NSPreViewFileListManager> manager = NSPreViewFileListManager::shareInstance());
  ~NSScanFileView() override;

  // The main window's interface.
  QWidget* view() override { return this; }
  void DeleteScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) override;
  void FormattedScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) override;
  void DeepScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, uint64_t startPoint,
                    uint64_t endPoint) override;
  void InputScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, uint64_t scanPoint,
                     uint64_t startPoint, uint64_t endPoint, NSFileList allFileList, NSResultTrees::TypeRoots typeList,
                     NSResultTrees::PathRoots pathList, NSResultTrees::TimeRoots timeList, int64_t scanMode,
                     bool resumesDiskRecord) override;
  bool isBackHome() const override;
  void ClearData() override;
  void SaveScanData(std::function<void()> done) override;
  void RecoveryFile() override;
  void StopScanBtEvent(std::function<void()> stopped = {}) override;
  void UpdateLanguage() override;

  // Scan driver and progress.
  std::shared_ptr<NSScanDataManager> ScanDataManager();
  void InitData();
  void SetScanDiskInfo(const NSDiskModelPtr& disk);
  void UpdateDiskInfo();
  void RefreshScanData();
  // Shows the trees as they stand now, without the refresh delay.
  void RefreshTreesNow();
  void ScanEnd();
  void PauseScanBtEvent();
  void ScanCountdownTimeEvent();
  // The time remaining as things stand (no estimate while the disk does not answer).
  void ShowCountdown();
  void ShowProgressView();
  void HiddenProgressView();
  void SwitchDepthBtEvent();

  // Opens the preview window the file's kind calls for, closing the one before.
  void PreviewEvent(const NSFileDataPtr& file);
  NSPreviewWindows& PreviewWindows() const { return *m_PreviewWindows; }

  // Navigation.
  void setListMode(int64_t mode);
  void setPreViewMode(int64_t mode);
  void SearchEvent();
  void CloseSearchBtEvent();
  // Opens the filter window on the filter in force.
  void FilterBtEvent();
  // The filter window's answer: the filter button's image, then the list rebuilt.
  void ApplyFilter(ResultSizeFilter size, ResultTimeFilter time);
  // The user asked to preview a found file (a double click in either pane); unset, the page
  // opens the preview window itself.
  std::function<void(const NSFileDataPtr& file)> handlerPreviewFile;

  // Recovery flow.
  void ShowRecovery();
  void SelectRecoveryPath(int64_t eSaveType);
  void CheckRecoveryTarget(const QString& chosenPath, int64_t eSaveType);
  // The one check of a place a save the user chose writes into (the folder of the recovery of the
  // selected files, a scan record's file), told in its words: `start` when the save may go on, at
  // once or when the user goes on past the question; `chooseAgain` when the user is to pick
  // another place.
  void CheckSaveTarget(const QString& place, SaveKind kind, uint64_t bytes, std::function<void()> start,
                       std::function<void()> chooseAgain);
  NSRecvoeryFileWindow* RecvoeryFileWindow();
  NSRecvoeryFileWindow* CurrentRecvoeryFileWindow() const { return m_RecvoeryFileWindow; }
  // Asks where to export the scan record (proposed file name given); nullopt when the user
  // cancels. A save panel unless replaced (tests).
  std::function<std::optional<QString>(const QString& proposedName)> handlerChooseRecordPath;
  // How a folder is mapped to its volume; the disk manager's lookup unless replaced (tests).
  void setPathDiskLookup(PathDiskLookup lookup) { m_PathDiskLookup = std::move(lookup); }
  void setFreeBytesLookup(FreeBytesLookup lookup) { m_FreeBytesLookup = std::move(lookup); }

  // State, read by the main window and tests.
  int64_t ScanMode() const { return m_ScanMode; }
  const NSDiskModelPtr& ScanDiskModel() const { return m_ScanDiskModel; }
  const NSFileTypeKeyList& ScanFileType() const { return m_ScanFileType; }
  double fProgress() const { return m_fProgress; }
  double fProgressMax() const { return m_fProgressMax; }
  int32_t ScanTimeSeconds() const { return m_ScanTimeSeconds; }
  void setScanTimeSeconds(int32_t seconds) { m_ScanTimeSeconds = seconds; }
  bool isScanning() const override;
  bool isRecovering() const override;
  void StopRecoveryForQuit(std::function<void()> ended) override;
  QLabel* PrgressText() const { return m_PrgressText; }
  QLabel* ScanTimeText() const { return m_ScanTimeText; }
  QLabel* PromptDiskInfo() const { return m_PromptDiskInfo; }
  QWidget* ProgressView() const { return m_ProgressView; }
  NSButton* PauseScanBt() const { return m_PauseScanBt; }
  NSButton* StopScanBt() const { return m_StopScanBt; }
  NSScanAnimationView* ScanAnimationView() const { return m_ScanAnimationView; }
  NSButton* SwitchDepthBt() const { return m_SwitchDepthBt; }
  NSFileListPreView* FileListPreView() const { return m_FileListPreView; }
  NSFileThumbPreView* FileThumbPreView() const { return m_FileThumbPreView; }
  NSButton* FilterBt() const { return m_FilterBt; }
  QLineEdit* SearchInput() const { return m_SearchInput; }
  QWidget* CurrentPane() const;
  // "FilterSelectBt" while a filter is in force, else "FilterBt".
  const char* FilterImage() const { return m_FilterImage; }
  NSResultTreePane* TreePane() const { return m_TreePane; }
  QSplitter* FilePreView() const { return m_FilePreView; }
  const std::shared_ptr<NSPreViewFileListManager>& FileListManager() const { return m_Manager; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildProgressView();
  void BuildNavView();
  void BuildFilePreView();
  void LayoutPass();
  void StartScan(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, int64_t mode,
                 bool resumesDiskRecord = false);
  // A client is known by its owner, not its address: a dropped client's late reports must not
  // pass for those of a new client made at the same address.
  bool isCurrentClient(const std::weak_ptr<NSScanDataManager>& client) const;
  void OnProgress(const std::weak_ptr<NSScanDataManager>& client, double percent, double maximum);
  void OnComplete(const std::weak_ptr<NSScanDataManager>& client, const std::optional<std::string>& errorText);
  void ShowUnfinishedScan();
  void OpenScanRecord(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, bool resumesDiskRecord);
  void ShowNode(int mode, const std::shared_ptr<NSTreeListNode>& node);
  // The blocking message of the key over the window, the change off the main thread, then both
  // panes refreshed and the message removed.
  void RunShownListChange(const char* messageKey, std::function<void(NSPreViewFileListManager&)> change,
                          std::function<void(NSScanFileView&)> after = &NSScanFileView::RefreshPanes);
  // A tree row's check: the selection change off the main thread, then every view re-reads it.
  void CheckNode(const std::shared_ptr<NSTreeListNode>& node, bool checked);
  // A pane's select-all box: every shown file checked or unchecked the same way.
  void SelectAllShown(bool select);
  // Every view re-reads the check states after a change of many files.
  void RefreshChecks();
  void SelectionChangedByTree();
  void RefreshPanes();
  void SortBy(const std::string& identifier);
  void ResetSearchAndFilter();
  void SetFilterImage(const char* name);
  void StopCountdown();
  void ReportFileNum();
  void ReportSelection(uint64_t count, int64_t bytes);
  void StartRecovery(const QString& path, int64_t eSaveType);
  void StartRecordSave(ScanRecordExportRequest request, std::function<void()> done);
  QString ProgressFormat() const;
  // The progress line's two parts: the share scanned, and, while the disk is not answering, the
  // message that says so (else empty).
  QString ProgressFigures() const;
  QString ProgressMessage() const;
  // Places the progress line and the time remaining in the strip and fits the line into its room:
  // the time moves beside the buttons when the whole line does not fit before it.
  void LayoutProgressLine();

  std::shared_ptr<NSPreViewFileListManager> m_Manager;
  std::shared_ptr<NSScanDataManager> m_ScanDataManager;
  // The deep scan's record, kept until the next deep scan opens another; fed only while the
  // current scan is recorded, written again at every scan end.
  std::shared_ptr<ScanRecordAutosave> m_ScanRecord;
  bool m_RecordingScan = false;
  int64_t m_ScanMode = EScanModeDeleted;
  NSDiskModelPtr m_ScanDiskModel;
  NSFileTypeKeyList m_ScanFileType;
  bool m_isSaveScan = false;
  double m_fProgress = 0;
  double m_fProgressMax = 0;
  int32_t m_ScanTimeSeconds = 0;
  bool m_ShowsUnfinished = false;  // the progress line says the scan did not finish
  bool m_RefreshPending = false;
  PathDiskLookup m_PathDiskLookup;
  FreeBytesLookup m_FreeBytesLookup = FolderFreeBytes;
  std::unique_ptr<NSPreviewWindows> m_PreviewWindows;
  QPointer<NSRecvoeryFileWindow> m_RecvoeryFileWindow;

  QTimer* m_ScanCountdownTimer = nullptr;
  NSViewColor* m_ProgressView = nullptr;
  QLabel* m_PrgressText = nullptr;
  QLabel* m_ScanTimeText = nullptr;
  NSViewColor* m_Progress = nullptr;
  NSViewColor* m_ProgressBackground = nullptr;
  NSButton* m_StopScanBt = nullptr;
  NSButton* m_PauseScanBt = nullptr;
  NSViewColor* m_NavView = nullptr;
  NSViewColor* m_NavLineView = nullptr;
  NSViewColor* m_ListType = nullptr;
  NSButton* m_ListButtons[3] = {};
  NSViewColor* m_PreViewType = nullptr;
  NSButton* m_PreViewModeBt = nullptr;
  NSButton* m_ListViewModeBt = nullptr;
  NSViewColor* m_SearchView = nullptr;
  NSButton* m_SearchBt = nullptr;
  QLineEdit* m_SearchInput = nullptr;
  QThreadPool* m_ShownListQueue = nullptr;
  NSButton* m_CloseSearchBt = nullptr;
  NSButton* m_FilterBt = nullptr;
  const char* m_FilterImage = "FilterBt";
  QSplitter* m_FilePreView = nullptr;
  NSResultTreePane* m_TreePane = nullptr;
  QWidget* m_RightView = nullptr;
  QStackedWidget* m_Panes = nullptr;
  NSFileThumbPreView* m_FileThumbPreView = nullptr;
  NSFileListPreView* m_FileListPreView = nullptr;
  NSViewColor* m_PromptView = nullptr;
  NSViewColor* m_PromptLineView = nullptr;
  QLabel* m_PromptDiskInfo = nullptr;
  QLabel* m_PromptOtheTitle = nullptr;
  NSButton* m_SwitchDepthBt = nullptr;
  NSScanAnimationView* m_ScanAnimationView = nullptr;
};
