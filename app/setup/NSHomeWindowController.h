#pragma once

// The main window: a frameless window with our own title-bar buttons, a navigation bar, a tool
// bar and a white card holding the four wizard pages (disk, scan mode, file types, results).
// It gates Next on the chosen disk's readability, starts the scan with one call on the results
// page and lays everything out in code, mirrored for right-to-left languages.
// Initial size 1000 x 680, minimum 1000 x 640: the widest page header (960) fits the card and
// the file-type page its last row; the minimum holds even where no window manager keeps it.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "CustomWindowButtonView.h"
#include "NSButton.h"
#include "NSDiskModel.h"
#include "NSHeadView.h"
#include "NSHomeWindowMenuView.h"
#include "NSSelectScanDiskView.h"
#include "NSSelectScanFileTypeView.h"
#include "NSSelectScanModeView.h"
#include "NSViewColor.h"
#include "ScanFileViewInterface.h"
#include "ShellServices.h"

class QAbstractAnimation;
class ScanRecordFlows;
class QMenuBar;

enum EScanViewType : int64_t { EScanViewDisk = 0, EScanViewMode = 1, EScanViewFileType = 2, EScanViewScan = 3 };

class NSHomeWindowController : public QObject, public NSHomeWindowControllerInterface {
  Q_OBJECT
 public:
  static constexpr int kInitialWidth = 1000;
  static constexpr int kInitialHeight = 680;
  static constexpr int kMinimumHeight = 640;

  // `manager` feeds the disk page; `menuBar` (optional) makes the application menu's bar.
  explicit NSHomeWindowController(NSDiskManager& manager = NSDiskManager::shareInstance(),
                                  std::function<QMenuBar*(QWidget*)> menuBar = {});
  ~NSHomeWindowController() override;

  // NSHomeWindowControllerInterface
  void showWindow() override;
  QWidget* window() override;
  void QuitApp() override;
  void QuitWithoutAsking() override;
  void UpdateLanguage() override;
  // Runs `exit` once nothing writes into a folder the user chose any longer: a recovery under way
  // or stopping and a scan record being saved by hand stop, their unfinished file removed or
  // completed and the empty folders of the run gone. Every way out of the application goes
  // through here.
  void AfterSavesStop(std::function<void()> exit);

  void NextBtEvent();
  void BackSelectScanDiskBtEvent();
  void BackSelectScanModeBtEvent();
  void ScanRangeBtEvent();
  void ScanBtEvent();
  void RecvoeryBtEvent();
  void StopScanBtEvent();
  void InputScanBtEvent();
  void BackHomeBtEvent();
  // Drops the results page's scan and shows the disk page; the chosen disk and mode stay.
  void GoHome();
  void SaveScanBtEvent();
  void UpdateScanFileNumInfo();
  void UpdateSelectFilsInfo();

  int64_t eScanViewType() const { return m_eScanViewType; }
  void setEScanViewType(int64_t page);
  // Lays the window out for View_W and View_H.
  void ResizeView();
  void windowDidResize();
  // Places the title-bar buttons for the writing direction, and the application menu beside them.
  void UpdateWindowsBt();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:

  // The offer to continue a saved scan of this disk and mode; calls `proceed` when the wizard
  // may go on. Filled by the scan-record flows; without them the wizard always goes on.
  std::function<void(const NSDiskModelPtr& disk, int64_t mode, std::function<void()> proceed)> isAutoImportScan;
  // The import, back-home and save flows of the scan records, when they are plugged in.
  std::function<void()> handlerInputScan;
  std::function<void()> handlerBackHome;
  std::function<void()> handlerSaveScan;
  // Quitting from the results page, when the scan-record flows offer to save first.
  std::function<void()> handlerQuitOnScanPage;
  // Milliseconds of a page switch (tests set 0: the switch settles at once).
  int SwitchDuration = 300;

  int View_W = 0;
  int View_H = 0;
  NSDiskModelPtr ScanDiskModel;
  int64_t ScanMode = EScanModeDeleted;
  uint64_t ScanFileNum = 0;
  uint64_t SelectFileNum = 0;
  uint64_t SelectFileSize = 0;
  int64_t DeepScanStartPoint = 0;
  int64_t DeepScanEndPoint = 0;

  NSViewColor* NavView = nullptr;
  NSHomeWindowMenuView* MenuView = nullptr;
  NSHeadView* HeadView = nullptr;
  NSViewColor* AppInfoView = nullptr;
  QLabel* AppLogo = nullptr;
  QLabel* AppName = nullptr;
  NSViewColor* ContentView = nullptr;
  NSSelectScanDiskScrollView* SelectScanDiskScrollView = nullptr;
  NSSelectScanModeView* SelectScanModeView = nullptr;
  NSSelectScanFileTypeView* SelectScanFileTypeView = nullptr;
  NSViewColor* ToolView = nullptr;
  NSButton* NextBt = nullptr;
  NSButton* ScanBt = nullptr;
  NSButton* RecvoeryBt = nullptr;
  NSButton* StopScanBt = nullptr;
  NSViewColor* SelectScanDiskToolView = nullptr;
  NSButton* InputScanBt = nullptr;
  NSViewColor* SelectScanModeToolView = nullptr;
  NSButton* BackSelectScanDiskBt = nullptr;
  NSViewColor* SelectScanFileToolView = nullptr;
  NSButton* ScanRangeBt = nullptr;
  NSButton* BackSelectScanModeBt = nullptr;
  NSViewColor* SelectRecvoeryToolView = nullptr;
  NSButton* BackHomeBt = nullptr;
  NSButton* SaveScanBt = nullptr;
  QLabel* ScanFileNumTitle = nullptr;
  QLabel* SelectRecoveryFileNumTitle = nullptr;
  CustomWindowButtonView* WindowButtons = nullptr;

  NSScanFileViewInterface* ScanFileView() const { return m_ScanFileView.get(); }
  // Where the disk page's tool bar rests: clear of the large buttons, on their far side.
  int DiskToolBarX() const;
  // The page view, its tool bar and its large button for an EScanViewType.
  QWidget* PageView(int64_t page) const;
  QWidget* PageToolView(int64_t page) const;
  NSButton* MainButton(int64_t page) const;
  // Resume, import, save, going home and quitting with a scan (installed at creation).
  ScanRecordFlows& RecordFlows() const { return *m_ScanRecordFlows; }

 private:
  void windowDidLoad();
  void BuildNavView();
  void BuildToolView();
  void BuildContentView();
  void InstallScanFileViewHandlers();
  NSButton* MakeLargeButton(void (NSHomeWindowController::*action)());
  NSButton* MakeTextButton(QWidget* bar, const char* image, void (NSHomeWindowController::*action)());
  static int FittedWidth(const NSButton* button, int extra);
  void FitTextButton(NSButton* button, const char* key, int extra);
  static constexpr int kBackHomeExtra = 20;
  void ProceedAfterDiskCheck();
  void ProceedAfterModeCheck();
  bool DiskOffersModePage() const;
  void ShowHighSierraAlert();
  // Sizes the application menu's bar for all its titles and puts it beside the title-bar buttons.
  void PlaceMenuBar();

  void Animate(QWidget* view, const QRect& start, const QRect& end, bool fadeIn);
  void FinishRunningSwitch();
  void ReturnFromResults();

  NSDiskManager& m_Manager;
  std::function<QMenuBar*(QWidget*)> m_MenuBar;
  std::unique_ptr<QWidget> m_Window;
  // Destroyed before the window that is its parent.
  std::unique_ptr<NSScanFileViewInterface> m_ScanFileView;
  std::unique_ptr<ScanRecordFlows> m_ScanRecordFlows;
  int64_t m_eScanViewType = EScanViewDisk;
  std::vector<QPointer<QAbstractAnimation>> m_Animations;
  QTimer m_ShowButtonTimer;
  int64_t m_PendingButtonPage = -1;
  bool m_MenuBarPlacePending = false;
};
