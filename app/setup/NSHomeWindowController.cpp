/*
 * Runs the main window: a title bar, a tool bar at the bottom and, between them, a card on which
 * four pages take turns: disk, mode, file types and results. The button events check the chosen
 * disk and mode and then call setEScanViewType, which slides pages and tool bars and records the
 * current page. ScanBtEvent starts the scan in m_ScanFileView, whose handlers send back counts and
 * decide between the Stop and Recover buttons. Titles set by UpdateLanguage change widths, so it
 * ends in ResizeView, which also follows each window resize. Quitting passes through
 * AfterSavesStop, so that running saves can end before the process does.
 */
#include "NSHomeWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QMenuBar>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWindow>

#include "DesktopOpen.h"
#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "NSKextManager.h"
#include "NSKextWindow.h"
#include "NSLanguage.h"
#include "NSDiskChooseWindow.h"
#include "NSIOScanFileRecordWindow.h"
#include "NSScanRangeSetWindow.h"
#include "NSStringMyExtensions.h"
#include "NSTools.h"
#include "NamedImage.h"
#include "SetupAlert.h"
#include "ScanRecordFlows.h"
#include "SetupLook.h"
#include "ShellFont.h"
#include "ShellGeometry.h"
#include "TextMeasure.h"
#include "WebPages.h"

namespace {

// The end of the process after the user said to quit.
void ExitApplication() {
  // The hook is optional, and calling an empty std::function would throw. It has to run before
  // Exit, which ends the process.
  if (ShellServices::shared().unloadKext) ShellServices::shared().unloadKext();
  NSTools::shareInstance().Exit();
}

constexpr int kNavHeight = 45;
constexpr int kToolHeight = 70;
constexpr int kLargeWidth = 160;
constexpr int kLargeHeight = 50;
constexpr int kTextButtonHeight = 32;

// The main window itself: frameless; closing it is a request to quit; its size drives the layout.
class HomeWindow : public QWidget {
 public:
  // Both handlers stay empty until windowDidLoad has built the views, so a resize during
  // construction does not reach a layout that needs them.
  std::function<void()> handlerResize;
  std::function<void()> handlerClose;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (handlerResize) handlerResize();
  }
  void closeEvent(QCloseEvent* event) override {
    // An accepted close event would hide the window before the user has answered; ignoring it
    // leaves the decision to the handler.
    event->ignore();
    if (handlerClose) handlerClose();
  }
};

// Frames are given with the origin at the parent's bottom left.
void Place(QWidget* view, int x, int y, int width, int height) {
  // The parent's current height is part of the conversion, so the view needs a parent, and it must
  // be placed again whenever that parent changes height. In a parent 600 high, a bar 70 high at y
  // 0 gets the Qt top 530.
  view->setGeometry(FrameFromBottomLeft(x, y, width, height, view->parentWidget()->height()));
}
// The reverse of Place: a view 45 high at Qt top 0 in a parent 600 high has its bottom at 555.
// PlaceX uses it to move a view sideways without changing its height above the parent's bottom.
int BottomY(const QWidget* view) { return view->parentWidget()->height() - view->y() - view->height(); }
int Centred(const QWidget* container, const QWidget* view) { return (container->height() - view->height()) / 2; }
void PlaceX(QWidget* view, int x) { Place(view, x, BottomY(view), view->width(), view->height()); }
void PlaceXY(QWidget* view, int x, int y) { Place(view, x, y, view->width(), view->height()); }

QString HtmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

NSHomeWindowController::NSHomeWindowController(NSDiskManager& manager, std::function<QMenuBar*(QWidget*)> menuBar)
    : m_Manager(manager), m_MenuBar(std::move(menuBar)) {
  // Single shot, and started again by each page switch, so only the latest switch brings up a
  // button.
  m_ShowButtonTimer.setSingleShot(true);
  connect(&m_ShowButtonTimer, &QTimer::timeout, this, [this] {
    // Only the page still current shows its button; a scan that ended (or found files) while its
    // page slid in has put up the Recover button already, which Stop must not cover.
    if (m_PendingButtonPage != m_eScanViewType) return;
    if (m_eScanViewType == EScanViewScan && !RecvoeryBt->isHidden()) return;
    MainButton(m_eScanViewType)->show();
  });
  windowDidLoad();
}

NSHomeWindowController::~NSHomeWindowController() {
  // Animations are brought to their ends while their views still exist. The flows were built with
  // a reference to this controller, so they go before the scan view and the window; the window
  // goes last because the page views are its descendants.
  FinishRunningSwitch();
  m_ScanRecordFlows.reset();
  m_ScanFileView.reset();
  m_Window.reset();
}

QWidget* NSHomeWindowController::window() { return m_Window.get(); }

void NSHomeWindowController::showWindow() {
  m_Window->show();
  m_Window->raise();
  m_Window->activateWindow();
}

void NSHomeWindowController::windowDidLoad() {
  auto* window = new HomeWindow();
  m_Window.reset(window);
  window->setWindowFlag(Qt::FramelessWindowHint);
  KeepLeftToRight(window);
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, ColorHex("eef3f7"));
  window->setPalette(palette);
  window->setMinimumSize(kInitialWidth, kMinimumHeight);
  window->resize(kInitialWidth, kInitialHeight);
  // View_W and View_H are the size that the builders and ResizeView work from, so they must be set
  // before the first builder runs.
  View_W = window->width();
  View_H = window->height();
  BuildNavView();
  BuildToolView();
  BuildContentView();
  // Assigned directly instead of through setEScanViewType: the builders have already put the disk
  // page in place, so there is nothing to slide.
  m_eScanViewType = EScanViewDisk;
  DeepScanStartPoint = 0;
  DeepScanEndPoint = 0;
  SelectFileNum = 0;
  SelectFileSize = 0;
  ScanFileNum = 0;
  // Connected only now, because windowDidResize lays out views that the three builders have just
  // created.
  window->handlerResize = [this] { windowDidResize(); };
  window->handlerClose = [this] { QuitApp(); };
  m_ScanRecordFlows = std::make_unique<ScanRecordFlows>(*this);
  // Comes last: it gives the buttons their titles, fits their widths and runs the first full
  // layout.
  UpdateLanguage();
}

void NSHomeWindowController::BuildNavView() {
  NavView = new NSViewColor(m_Window.get());
  Place(NavView, 0, View_H - kNavHeight, View_W, kNavHeight);
  // Dragging the bar moves the window.
  NavView->handlerMouseDown = [this](QMouseEvent*) {
    if (m_Window->windowHandle() != nullptr) m_Window->windowHandle()->startSystemMove();
  };
  AppInfoView = new NSViewColor(NavView);
  const QString name = QApplication::applicationDisplayName();
  const int textWidth = static_cast<int>(MyExtensions::WidthForString(name.toStdString(), 17)) + 10;
  // The name label starts at 36, after the logo, so 56 leaves 20 pixels to the right of it.
  Place(AppInfoView, (View_W - (textWidth + 56)) / 2, kNavHeight - 30 - 5, textWidth + 56, 30);
  // A press on the logo or the name passes through to NavView, so the window can be dragged from
  // there too.
  AppInfoView->setAttribute(Qt::WA_TransparentForMouseEvents);
  AppLogo = CreateImageView(FrameFromBottomLeft(5, 2, 26, 26, 30), AppInfoView);
  SetImage(AppLogo, QStringLiteral("DataRecoveryLogo"));
  AppName = CreateLabel(FrameFromBottomLeft(36, 0, textWidth, 26, 30), AppInfoView);
  AppName->setFont(SystemFontOfSize(17));
  AppName->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120)"));
  AppName->setText(name);
  // Without the international setting MenuView stays null, which is why the code that places its
  // neighbours tests it first.
  if (NSLanguage::shareInstance().International() != 0) {
    MenuView = new NSHomeWindowMenuView(static_cast<float>(View_W), 0, kNavHeight, NavView);
    MenuView->handlerUpdateLanguage = [this] { UpdateLanguage(); };
  }
  const int right = MenuView != nullptr ? MenuView->x() : View_W;
  // A first position, 10 pixels short of the menu view or the window edge; ResizeView sets the
  // final x.
  HeadView = new NSHeadView(FrameFromBottomLeft(right - 310, 0, 300, kNavHeight, kNavHeight), NavView);
  WindowButtons = new CustomWindowButtonView(NavView);
  connect(WindowButtons->closeButton, &QAbstractButton::clicked, this, [this] { QuitApp(); });
  connect(WindowButtons->minitButton, &QAbstractButton::clicked, this, [this] { m_Window->showMinimized(); });
  connect(WindowButtons->zoomButton, &QAbstractButton::clicked, this,
          [this] { m_Window->isMaximized() ? m_Window->showNormal() : m_Window->showMaximized(); });
  if (m_MenuBar) {
    QMenuBar* bar = m_MenuBar(NavView);
    if (bar != nullptr) {
      bar->setParent(NavView);
      // Keeps the menu bar inside the window on platforms that would otherwise move it to a
      // system-wide bar.
      bar->setNativeMenuBar(false);
      bar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));
      // No member holds the bar; PlaceMenuBar and eventFilter find it by this name, so the three
      // places must agree.
      bar->setObjectName(QStringLiteral("ApplicationMenuBar"));
      bar->installEventFilter(this);
      bar->adjustSize();
    }
  }
}

NSButton* NSHomeWindowController::MakeLargeButton(void (NSHomeWindowController::*action)()) {
  // All large buttons get the same spot, 160 wide with 10 pixels to the right edge, so at most one
  // of them should be visible at a time.
  NSButton* button = CreateColor(FrameFromBottomLeft(ToolView->width() - 170, (kToolHeight - kLargeHeight) / 2,
                                                     kLargeWidth, kLargeHeight, kToolHeight),
                                 ColorHex("0789fa"), 6, ToolView);
  button->setFont(SystemFontOfSize(18));
  button->setTextColor(Qt::white);
  connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
  return button;
}

NSButton* NSHomeWindowController::MakeTextButton(QWidget* bar, const char* image,
                                                 void (NSHomeWindowController::*action)()) {
  auto* button = new NSButton(bar);
  button->setImage(NamedImage(QString::fromLatin1(image)));
  button->setIconSize(QSize(kTextButtonHeight, kTextButtonHeight));
  button->setFont(SystemFontOfSize(16));
  button->setTextColor(ColorHex("6aa1d4"));
  button->setImagePosition(NSButton::ImageLeft);
  // The width of 100 is provisional; FitTextButton replaces it once the title is known.
  button->resize(100, kTextButtonHeight);
  connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
  return button;
}

void NSHomeWindowController::BuildToolView() {
  ToolView = new NSViewColor(m_Window.get());
  Place(ToolView, 0, 0, View_W, kToolHeight);
  NextBt = MakeLargeButton(&NSHomeWindowController::NextBtEvent);
  ScanBt = MakeLargeButton(&NSHomeWindowController::ScanBtEvent);
  RecvoeryBt = MakeLargeButton(&NSHomeWindowController::RecvoeryBtEvent);
  StopScanBt = MakeLargeButton(&NSHomeWindowController::StopScanBtEvent);
  ScanBt->hide();
  RecvoeryBt->hide();
  StopScanBt->hide();
  auto makeBar = [this](int width) {
    auto* bar = new NSViewColor(ToolView);
    Place(bar, 0, 0, width, kToolHeight);
    bar->hide();
    return bar;
  };
  // This bar stops 180 pixels short of the full width, the large button with its margins, while
  // the bars below span the whole tool view.
  SelectScanDiskToolView = makeBar(View_W - (kLargeWidth + 20));
  InputScanBt = MakeTextButton(SelectScanDiskToolView, "InputScanBt", &NSHomeWindowController::InputScanBtEvent);
  SelectScanModeToolView = makeBar(View_W);
  BackSelectScanDiskBt = MakeTextButton(SelectScanModeToolView, "BackBt", &NSHomeWindowController::BackSelectScanDiskBtEvent);
  SelectScanFileToolView = makeBar(View_W);
  BackSelectScanModeBt = MakeTextButton(SelectScanFileToolView, "BackBt", &NSHomeWindowController::BackSelectScanModeBtEvent);
  ScanRangeBt = MakeTextButton(SelectScanFileToolView, "ScanRange", &NSHomeWindowController::ScanRangeBtEvent);
  SelectRecvoeryToolView = makeBar(View_W);
  BackHomeBt = MakeTextButton(SelectRecvoeryToolView, "BackHomeBt", &NSHomeWindowController::BackHomeBtEvent);
  SaveScanBt = MakeTextButton(SelectRecvoeryToolView, "SaveScanBt", &NSHomeWindowController::SaveScanBtEvent);
  ScanFileNumTitle = CreateLabel(FrameFromBottomLeft(View_W - 350, kToolHeight - 28, 350, 18, kToolHeight),
                                 SelectRecvoeryToolView);
  ScanFileNumTitle->setFont(SystemFontOfSize(13, true));
  SelectRecoveryFileNumTitle = CreateLabel(FrameFromBottomLeft(View_W - 350, kToolHeight - 56, 350, 18, kToolHeight),
                                           SelectRecvoeryToolView);
  SelectRecoveryFileNumTitle->setFont(SystemFontOfSize(13));
  // UpdateSelectFilsInfo writes coloured spans into this label, so it must read its text as HTML.
  SelectRecoveryFileNumTitle->setTextFormat(Qt::RichText);
  SelectScanDiskToolView->show();
  // The full-width bars were created after the large buttons and would lie over them and take
  // their clicks; raising the buttons puts them back on top.
  for (NSButton* button : {NextBt, ScanBt, RecvoeryBt, StopScanBt}) button->raise();
}

void NSHomeWindowController::BuildContentView() {
  ContentView = new NSViewColor(m_Window.get());
  // 115 is the title bar's 45 plus the tool bar's 70, so the card fills exactly what lies between
  // them.
  Place(ContentView, 10, kToolHeight, View_W - 20, View_H - 115);
  ContentView->setBackgroundColor(Qt::white);
  ContentView->setCornerRadius(5);
  YinyingNSView(ContentView, QColor(0, 0, 0, 26));
  const int cw = ContentView->width();
  const int ch = ContentView->height();
  SelectScanDiskScrollView =
      new NSSelectScanDiskScrollView(FrameFromBottomLeft(10, 10, cw - 20, ch - 20, ch), m_Manager, ContentView);
  // The only place here that sets ScanDiskModel. It stays null until a disk is picked, so the
  // button events test it.
  SelectScanDiskScrollView->handlerSelectScanDisk = [this](const NSDiskModelPtr& model) { ScanDiskModel = model; };
  // The other pages start hidden, one card width to the left. A slide sets its own starting x, so
  // only their y and size matter here.
  SelectScanModeView = new NSSelectScanModeView(FrameFromBottomLeft(-cw, 10, cw - 20, ch - 20, ch), ContentView);
  SelectScanModeView->hide();
  SelectScanFileTypeView = new NSSelectScanFileTypeView(FrameFromBottomLeft(-cw, 10, cw - 20, ch - 20, ch), ContentView);
  SelectScanFileTypeView->hide();
  m_ScanFileView = MakeScanFileView(ContentView);
  QWidget* results = m_ScanFileView->view();
  results->setParent(ContentView);
  results->setGeometry(FrameFromBottomLeft(-cw, 5, cw - 10, ch - 10, ch));
  results->hide();
  InstallScanFileViewHandlers();
}

void NSHomeWindowController::InstallScanFileViewHandlers() {
  // The handlers hold a QPointer and not a bare this, so a call that arrives after the controller
  // is gone does nothing.
  QPointer<NSHomeWindowController> self(this);
  m_ScanFileView->handlerScanEnd = [self] {
    if (self.isNull()) return;
    self->BackHomeBt->show();
    self->SaveScanBt->show();
    // The scan can end while another page is current; showing Recover then would put it over that
    // page's own button.
    if (self->m_eScanViewType == EScanViewScan) {
      self->StopScanBt->hide();
      self->RecvoeryBt->show();
    }
  };
  m_ScanFileView->handlerScanFileNum = [self](uint64_t count) {
    if (self.isNull()) return;
    self->ScanFileNum = count;
    self->UpdateScanFileNumInfo();
    // The first file found turns Stop into Recover even though the scan is still running. A count
    // of zero leaves Stop in place.
    if (count != 0 && self->m_eScanViewType == EScanViewScan) {
      self->StopScanBt->hide();
      self->RecvoeryBt->show();
    }
  };
  m_ScanFileView->handlerSelectFileNum = [self](uint64_t count, uint64_t bytes) {
    if (self.isNull()) return;
    self->SelectFileNum = count;
    self->SelectFileSize = bytes;
    self->UpdateSelectFilsInfo();
  };
  m_ScanFileView->handlerChangesScanType = [self] {
    if (self.isNull() || self->m_eScanViewType != EScanViewScan) return;
    // Puts the results page back into its scanning state, with Stop as the only button;
    // handlerScanEnd brings the others back.
    self->BackHomeBt->hide();
    self->SaveScanBt->hide();
    self->RecvoeryBt->hide();
    self->StopScanBt->show();
  };
}

// ---- Buttons -------------------------------------------------------------------------------

bool NSHomeWindowController::DiskOffersModePage() const {
  // False without a disk as well. ProceedAfterDiskCheck and BackSelectScanModeBtEvent both ask
  // this, so the way forward and the way back pass the same pages.
  return ScanDiskModel && (ScanDiskModel->isDeleteScan() || ScanDiskModel->isFormattedScan());
}

void NSHomeWindowController::ProceedAfterDiskCheck() {
  if (DiskOffersModePage()) {
    setEScanViewType(EScanViewMode);
  } else {
    // With no other mode on offer the mode page is skipped, so the mode is set here; a choice left
    // from an earlier disk must not survive. It has to be set before the switch, which reads it to
    // show or hide the range button.
    ScanMode = EScanModeDeep;
    setEScanViewType(EScanViewFileType);
  }
}

void NSHomeWindowController::ProceedAfterModeCheck() {
  setEScanViewType(EScanViewFileType);
  // Clears the count of an earlier scan; ScanBtEvent writes the line again, starting from zero.
  ScanFileNumTitle->setText(QString());
}

void NSHomeWindowController::NextBtEvent() {
  QPointer<NSHomeWindowController> self(this);
  if (m_eScanViewType == EScanViewMode) {
    // The mode is taken over only when the user leaves the page, so changes made on the page
    // before that have no effect here.
    ScanMode = SelectScanModeView->SelectMode();
    auto proceed = [self] {
      if (!self.isNull()) self->ProceedAfterModeCheck();
    };
    // When the hook is set it receives the continuation and the page changes only if it calls it;
    // without a hook the page changes at once.
    isAutoImportScan ? isAutoImportScan(ScanDiskModel, ScanMode, proceed) : proceed();
    return;
  }
  // From here on only the disk page is handled. On the file-type and results pages Next does
  // nothing.
  if (m_eScanViewType != EScanViewDisk) return;
  if (!ScanDiskModel) {
    ShowSetupAlert({QStringLiteral("请先选择要恢复磁盘"), {QStringLiteral("确定")}, QMessageBox::Information, true},
                   m_Window.get());
    return;
  }
  // Started without disk rights: say what the disk needs and how to get it, not that it is broken.
  if (ScanDiskModel->ReadState() != DiskReadStateReadable && ScanDiskModel->NeedsRights()) {
    ShowSetupAlert({QStringLiteral("DiskNeedsRights"),
                    {QStringLiteral("确定")},
                    QMessageBox::Warning,
                    true,
                    QString(),
                    QCoreApplication::applicationFilePath()},
                   m_Window.get());
    return;
  }
  switch (ScanDiskModel->ReadState()) {
    case DiskReadStateNeedsKext: {
      NSKextManager& kext = NSKextManager::shareInstance();
      // A disk that becomes readable this way goes straight on, without the offer of a saved
      // record that the default branch makes.
      if (kext.LoadKext()) {
        ProceedAfterDiskCheck();
      } else if (kext.EKextLoadState() == 3) {
        NSKextWindow::shareInstance().showWindow(m_Window.get());
      } else {
        ShowHighSierraAlert();
      }
      return;
    }
    case DiskReadStateOtherFileSystem:
      ShowSetupAlert({QStringLiteral("ConnectError"), {QStringLiteral("确定")}, QMessageBox::Warning, true},
                     m_Window.get());
      return;
    default: {
      // The offer looks for a deep-scan record, whatever mode was chosen before.
      auto proceed = [self] {
        if (!self.isNull()) self->ProceedAfterDiskCheck();
      };
      isAutoImportScan ? isAutoImportScan(ScanDiskModel, EScanModeDeep, proceed) : proceed();
    }
  }
}

void NSHomeWindowController::ShowHighSierraAlert() {
  ShowSetupAlert({QStringLiteral("HighSierraTitle"), {QStringLiteral("查看教程"), QStringLiteral("关闭")},
                  QMessageBox::Warning, true},
                 m_Window.get(), [](int response) {
                   // 1000 stands for the first button in the list, here the one that opens the
                   // tutorial; any other answer just closes the alert.
                   if (response != 1000) return;
                   OpenUrl(SipTutorialPage(NSLanguage::shareInstance().International() != 0,
                                           NSTools::shareInstance().AppleCPU()));
                 });
}

void NSHomeWindowController::BackSelectScanDiskBtEvent() { setEScanViewType(EScanViewDisk); }

void NSHomeWindowController::BackSelectScanModeBtEvent() {
  // Retraces the way in: a disk for which the mode page was skipped goes back to the disk page
  // directly.
  setEScanViewType(DiskOffersModePage() ? EScanViewMode : EScanViewDisk);
}

void NSHomeWindowController::ScanRangeBtEvent() {
  if (!ScanDiskModel) return;
  NSScanRangeSetWindow& range = NSScanRangeSetWindow::shareInstance();
  range.showWindow(m_Window.get());
  // A size that is missing or negative becomes 0, which also keeps the cast to unsigned from
  // producing a huge number.
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(0, ScanDiskModel->DAMediaSize().value_or(0)));
  range.SetProgressMin(0);
  range.SetProgressMax(size);
  QPointer<NSHomeWindowController> self(this);
  // The range window is shared, so each opening replaces the handler. It keeps the size of the
  // disk chosen at that moment, even if another disk is selected later.
  range.handler = [self, size](uint64_t start, uint64_t end) {
    if (self.isNull()) return;
    // Never beyond the disk, never reversed.
    end = std::min(end, size);
    // The end has to be cut first, because the start is limited by it. With a size of 1000, the
    // range 800 to 300 becomes 300 to 300, and 1500 to 1200 becomes 1000 to 1000.
    start = std::min(start, end);
    self->DeepScanStartPoint = static_cast<int64_t>(start);
    self->DeepScanEndPoint = static_cast<int64_t>(end);
  };
}

void NSHomeWindowController::ScanBtEvent() {
  ScanFileNum = 0;
  SelectFileNum = 0;
  SelectFileSize = 0;
  UpdateScanFileNumInfo();
  UpdateSelectFilsInfo();
  const NSFileTypeKeyList& groups = SelectScanFileTypeView->FileTypeArray();
  // An empty selection stops here, while the file-type page is still showing, so the user can tick
  // something and press Scan again.
  if (groups->empty()) {
    ShowSetupAlert({QStringLiteral("SelectRecoverType"), {QStringLiteral("确定")}, QMessageBox::Information, true},
                   m_Window.get());
    return;
  }
  if (m_eScanViewType != EScanViewFileType) return;
  // Both stay hidden while the scan runs; handlerScanEnd shows them again.
  BackHomeBt->hide();
  SaveScanBt->hide();
  // The page must change before the scan starts: the scan handlers swap Stop and Recover only when
  // the results page is current, so an early report would otherwise be lost.
  setEScanViewType(EScanViewScan);
  if (!m_ScanFileView) return;
  switch (ScanMode) {
    case EScanModeFormatted:
      m_ScanFileView->FormattedScanDisk(ScanDiskModel, groups);
      break;
    case EScanModeDeleted:
      m_ScanFileView->DeleteScanFile(ScanDiskModel, groups);
      break;
    default:
      // Only the deep scan takes a range. It is the whole disk unless the range window changed it
      // after the file-type page was opened.
      m_ScanFileView->DeepScanDisk(ScanDiskModel, groups, static_cast<uint64_t>(DeepScanStartPoint),
                                   static_cast<uint64_t>(DeepScanEndPoint));
  }
}

void NSHomeWindowController::RecvoeryBtEvent() {
  if (m_ScanFileView) m_ScanFileView->RecoveryFile();
}

void NSHomeWindowController::StopScanBtEvent() {
  if (m_ScanFileView) m_ScanFileView->StopScanBtEvent();
}

void NSHomeWindowController::InputScanBtEvent() {
  if (handlerInputScan) handlerInputScan();
}

void NSHomeWindowController::BackHomeBtEvent() {
  // A set handler takes over completely, including the decision whether to go home at all.
  if (handlerBackHome) {
    handlerBackHome();
    return;
  }
  // Nothing found, or the scan has ended: home at once. A running scan with found files goes home
  // once the user has stopped it.
  if (m_ScanFileView->isBackHome() || !m_ScanFileView->isScanning()) {
    GoHome();
    return;
  }
  QPointer<NSHomeWindowController> self(this);
  m_ScanFileView->StopScanBtEvent([self] {
    if (!self.isNull()) self->GoHome();
  });
}

void NSHomeWindowController::GoHome() {
  // Results are dropped before the switch. From the results page the switch goes through
  // ReturnFromResults, which does not animate.
  m_ScanFileView->ClearData();
  setEScanViewType(EScanViewDisk);
}

void NSHomeWindowController::SaveScanBtEvent() {
  if (handlerSaveScan) {
    handlerSaveScan();
  } else {
    m_ScanFileView->SaveScanData([] {});
  }
}

void NSHomeWindowController::QuitApp() {
  // A running recovery is named first, with what quitting does to it; having heard that, the user
  // is not asked again whether to quit, only, on the results page, whether to save the scan first.
  if (m_ScanFileView && m_ScanFileView->isRecovering()) {
    QPointer<NSHomeWindowController> self(this);
    ShowSetupAlert({QStringLiteral("QuitStopsRecovery"),
                    {QStringLiteral("OutApp"), QStringLiteral("取消")},
                    QMessageBox::Warning,
                    false,
                    QStringLiteral("ExitApp")},
                   m_Window.get(), [self](int response) {
                     // 1000 is the first button, the one that confirms quitting. The controller
                     // may have gone while the alert was open, so it is tested as well.
                     if (response != 1000 || !self) return;
                     // The run goes on until the quit is final (AfterSavesStop): a Cancel at the
                     // scan record's question comes back to it as it was.
                     if (self->m_eScanViewType == EScanViewScan && self->handlerQuitOnScanPage)
                       self->handlerQuitOnScanPage();
                     else
                       self->AfterSavesStop(ExitApplication);
                   });
    return;
  }
  // On the results page the handler takes over the question and the quitting; the plain
  // confirmation below serves the other pages and the case without a handler.
  if (m_eScanViewType == EScanViewScan && handlerQuitOnScanPage) {
    handlerQuitOnScanPage();
    return;
  }
  QPointer<NSHomeWindowController> self(this);
  ShowSetupAlert(
      {QStringLiteral("ExitApp"), {QStringLiteral("确定"), QStringLiteral("取消")}, QMessageBox::Question, true},
      m_Window.get(), [self](int response) {
        if (response == 1000 && self) self->AfterSavesStop(ExitApplication);
      });
}

// For a caller that has already settled the question; running saves are still waited for.
void NSHomeWindowController::QuitWithoutAsking() { AfterSavesStop(ExitApplication); }

void NSHomeWindowController::AfterSavesStop(std::function<void()> exit) {
  // The exit runs no destructor: a save thread cut off would leave its unfinished file behind.
  auto waiting = std::make_shared<int>(2);
  auto ended = [waiting, exit = std::move(exit)] {
    if (--*waiting == 0 && exit) exit();
  };
  if (m_ScanFileView)
    m_ScanFileView->StopRecoveryForQuit(ended);
  else
    ended();
  // Asks only for a window that exists already; creating one just to stop it would be pointless.
  if (NSIOScanFileRecordWindow* records = NSIOScanFileRecordWindow::sharedIfCreated())
    records->StopForQuit(ended);
  else
    ended();
}

// ---- Status lines and language --------------------------------------------------------------

void NSHomeWindowController::UpdateScanFileNumInfo() {
  ScanFileNumTitle->setText(TrFormat("已扫描到文件: %llu", {static_cast<int64_t>(ScanFileNum)}));
}

void NSHomeWindowController::UpdateSelectFilsInfo() {
  const QString red = QStringLiteral("<span style=\"color:#ff0000\">%1</span>");
  // The labels are escaped because translated text goes into HTML. All four values are passed to
  // one arg call, which fills the places in a single pass, so a percent sign in a translation is
  // not taken for a placeholder.
  const QString html = QStringLiteral("<span style=\"color:#000000\">%1%2%3%4</span>")
                           .arg(HtmlEscaped(Tr("已勾选: ")), red.arg(SelectFileNum),
                                HtmlEscaped(Tr("个，合计: ")),
                                red.arg(QString::fromStdString(MyExtensions::byte(SelectFileSize))));
  SelectRecoveryFileNumTitle->setText(html);
  // Set with the text, so that a language change, which calls this method, also turns the
  // alignment.
  SelectRecoveryFileNumTitle->setAlignment(StartAlignment(IsRightToLeft()));
}

int NSHomeWindowController::FittedWidth(const NSButton* button, int extra) {
  // The measured title, or what the button itself needs to draw it, whichever is wider.
  const int measured =
      static_cast<int>(MyExtensions::WidthForString(button->text().toStdString(), 16)) + kTextButtonHeight + extra;
  // For a title measured at 80 with an extra of 10, the first value is 80 + 32 + 10 = 122, where
  // 32 is the icon's width. If the button reports a content width of 125, the second is 135 and
  // wins. The measuring size of 16 has to match the font set in MakeTextButton.
  return std::max(measured, button->contentWidth() + extra);
}

void NSHomeWindowController::FitTextButton(NSButton* button, const char* key, int extra) {
  button->setTitle(Tr(key));
  button->resize(FittedWidth(button, extra), kTextButtonHeight);
}

void NSHomeWindowController::UpdateLanguage() {
  // Titles and fitted widths come first, since ResizeView places buttons by the widths of their
  // neighbours. This runs once at start and again whenever the menu view reports a new language.
  m_Window->setWindowTitle(Tr("AppName"));
  RecvoeryBt->setTitle(Tr("RecoveryBt"));
  StopScanBt->setTitle(Tr("StopScanBt"));
  NextBt->setTitle(Tr("NextBt"));
  ScanBt->setTitle(Tr("ScanBt"));
  FitTextButton(BackHomeBt, "BackHomeBt", kBackHomeExtra);
  FitTextButton(InputScanBt, "导入扫描记录", 10);
  FitTextButton(SaveScanBt, "SaveScanBt", 10);
  FitTextButton(BackSelectScanDiskBt, "BackBt", 10);
  FitTextButton(BackSelectScanModeBt, "BackBt", 10);
  FitTextButton(ScanRangeBt, "扫描范围设置", 10);
  UpdateScanFileNumInfo();
  UpdateSelectFilsInfo();
  if (HeadView != nullptr) HeadView->UpdateLanguage();
  SelectScanDiskScrollView->UpdateLanguage();
  SelectScanModeView->UpdateLanguage();
  SelectScanFileTypeView->UpdateLanguage();
  if (m_ScanFileView) m_ScanFileView->UpdateLanguage();
  // Only windows that already exist are told; asking for the shared instance here would create
  // them.
  if (NSScanRangeSetWindow* range = NSScanRangeSetWindow::sharedIfCreated()) range->UpdateLanguage();
  if (NSIOScanFileRecordWindow* records = NSIOScanFileRecordWindow::sharedIfCreated()) records->UpdateLanguage();
  if (NSDiskChooseWindow* chooser = NSDiskChooseWindow::sharedIfCreated()) chooser->UpdateLanguage();
  ResizeView();
  UpdateWindowsBt();
}

void NSHomeWindowController::UpdateWindowsBt() {
  ::UpdateWindowsBt(WindowButtons, View_W, NSLanguage::shareInstance().Direction());
  // Has to follow the placing of the title-bar buttons, because the menu bar's x is counted from
  // them.
  PlaceMenuBar();
}

void NSHomeWindowController::PlaceMenuBar() {
  // The application menu follows the title-bar buttons.
  auto* bar = NavView->findChild<QMenuBar*>(QStringLiteral("ApplicationMenuBar"));
  // The bar exists only if the constructor was given a factory and that factory returned one.
  if (bar == nullptr) return;
  // A menu bar measures only the menus that fit its current width and folds the others into an
  // extension button: widened first, its size hint covers every title of the language. It is
  // measured left to right: mirrored, its titles end at its right edge and the hint is the whole
  // width it was given, a bar that would lie over the menu symbol and the Support link and take
  // their clicks.
  const bool rtl = IsRightToLeft();
  bar->setLayoutDirection(Qt::LeftToRight);
  bar->resize(NavView->width(), bar->height());
  bar->adjustSize();
  // The window is kept left to right and placed by hand; the bar itself mirrors, so its menus
  // read from the right and open under their titles.
  bar->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // With the buttons at x 10 and 60 wide, the bar starts at 84. Mirrored, with the buttons at 900
  // and a bar of 200, it starts at 690 and ends 10 pixels before them.
  const int x = rtl ? WindowButtons->x() - 10 - bar->width() : WindowButtons->x() + WindowButtons->width() + 14;
  bar->move(x, (kNavHeight - bar->height()) / 2);
}

bool NSHomeWindowController::eventFilter(QObject* watched, QEvent* event) {
  // The menus take their new titles after the window has relabelled itself: measure again then.
  if (event->type() == QEvent::ActionChanged && !m_MenuBarPlacePending &&
      watched == NavView->findChild<QMenuBar*>(QStringLiteral("ApplicationMenuBar"))) {
    // A language change alters several titles and sends an event for each. The flag folds them
    // into one measurement, and the zero timer runs it after the current event has been handled,
    // when the titles are in place.
    m_MenuBarPlacePending = true;
    QTimer::singleShot(0, this, [this] {
      m_MenuBarPlacePending = false;
      PlaceMenuBar();
    });
  }
  // The event is only observed; it goes on to the menu bar, which needs it to redraw its titles.
  return QObject::eventFilter(watched, event);
}

void NSHomeWindowController::windowDidResize() {
  // The stored size is refreshed first, because both calls below work from it.
  View_W = m_Window->width();
  View_H = m_Window->height();
  ResizeView();
  UpdateWindowsBt();
  // Without a window manager (or with one that ignores size hints) the window can be made smaller
  // than the pages allow; it is sent back to the minimum on the next turn.
  const QSize minimum = m_Window->minimumSize();
  if (View_W < minimum.width() || View_H < minimum.height()) {
    QPointer<QWidget> window(m_Window.get());
    QTimer::singleShot(0, m_Window.get(), [window] {
      // expandedTo raises only the side that is too small: with a minimum of 900 by 600, a window
      // of 800 by 700 becomes 900 by 700. Waiting a turn avoids resizing from inside the resize
      // event.
      if (!window.isNull()) window->resize(window->size().expandedTo(window->minimumSize()));
    });
  }
}

// ---- Layout ---------------------------------------------------------------------------------

void NSHomeWindowController::ResizeView() {
  // Everything is placed from the stored size, from the outside in: the title bar and tool bar
  // come first because what follows reads their new widths and heights.
  const int W = View_W;
  const int H = View_H;
  const bool rtl = IsRightToLeft();
  Place(NavView, 0, H - NavView->height(), W, NavView->height());
  PlaceXY(AppInfoView, (NavView->width() - AppInfoView->width()) / 2, NavView->height() - AppInfoView->height() - 5);
  if (!rtl) {
    PlaceXY(AppLogo, 5, Centred(AppInfoView, AppLogo));
    // Coordinates count from the bottom, so the -2 sets the name slightly lower than the centred
    // logo.
    PlaceXY(AppName, AppLogo->x() + AppLogo->width() + 5, Centred(AppInfoView, AppName) - 2);
  } else {
    PlaceXY(AppName, 5, Centred(AppInfoView, AppName) - 2);
    PlaceXY(AppLogo, AppName->x() + AppName->width() + 5, Centred(AppInfoView, AppLogo));
  }
  if (MenuView != nullptr) {
    PlaceXY(MenuView, rtl ? 0 : NavView->width() - MenuView->width(), Centred(NavView, MenuView));
    // The head view sits against the inner side of the menu view, so the menu view has to be
    // placed first.
    PlaceX(HeadView, rtl ? MenuView->x() + MenuView->width() : MenuView->x() - HeadView->width());
  } else {
    PlaceX(HeadView, rtl ? 0 : NavView->width() - HeadView->width() - 20);
  }
  Place(ToolView, 0, 0, W, ToolView->height());
  for (NSButton* button : {NextBt, ScanBt, RecvoeryBt, StopScanBt}) {
    // The four large buttons share one place: the right end, or the left end when mirrored.
    PlaceXY(button, rtl ? 10 : ToolView->width() - (button->width() + 10), Centred(ToolView, button));
  }
  // The disk tool bar keeps clear of the large buttons in both directions.
  Place(SelectScanDiskToolView, DiskToolBarX(), 0, ToolView->width() - (kLargeWidth + 20), ToolView->height());
  PlaceXY(InputScanBt, rtl ? SelectScanDiskToolView->width() - (InputScanBt->width() + 10) : 10,
          Centred(ToolView, InputScanBt));
  for (QWidget* bar : {SelectScanModeToolView, SelectScanFileToolView, SelectRecvoeryToolView}) {
    Place(bar, 0, 0, ToolView->width(), ToolView->height());
  }
  const int barWidth = ToolView->width();
  PlaceXY(BackSelectScanDiskBt, rtl ? barWidth - (BackSelectScanDiskBt->width() + 20) : 20,
          Centred(SelectScanModeToolView, BackSelectScanDiskBt));
  PlaceXY(BackSelectScanModeBt, rtl ? barWidth - (BackSelectScanModeBt->width() + 10) : 10,
          Centred(SelectScanFileToolView, BackSelectScanModeBt));
  PlaceXY(ScanRangeBt,
          rtl ? BackSelectScanModeBt->x() - (ScanRangeBt->width() + 20)
              : BackSelectScanModeBt->x() + BackSelectScanModeBt->width() + 20,
          Centred(SelectScanFileToolView, ScanRangeBt));
  // Back-home gives way to the save button and the status lines; a title it then cannot hold is
  // cut in the middle by the button and read whole in its tool tip.
  const int statusRoom = barWidth - (RecvoeryBt->width() + ScanFileNumTitle->width() + 20);
  // With a bar of 1000, a Recover button of 160 and status lines of 350, statusRoom is 470. A save
  // button of 120 then leaves 470 - 170 = 300 for back-home: it starts at 10 and ends at 310, save
  // runs from 330 to 450, and the status lines start at 470. The lower limit of 64 keeps the
  // button usable in a narrow window.
  const int homeRoom = statusRoom - (10 + 20 + SaveScanBt->width() + 20);
  BackHomeBt->resize(std::min(FittedWidth(BackHomeBt, kBackHomeExtra), std::max(homeRoom, kTextButtonHeight * 2)),
                     kTextButtonHeight);
  BackHomeBt->setToolTip(BackHomeBt->text());
  PlaceXY(BackHomeBt, rtl ? barWidth - (BackHomeBt->width() + 10) : 10, Centred(ToolView, BackHomeBt));
  // Counted from back-home's edge, so it must come after that button has been resized and moved.
  PlaceXY(SaveScanBt, rtl ? BackHomeBt->x() - (SaveScanBt->width() + 20) : BackHomeBt->x() + BackHomeBt->width() + 20,
          Centred(SelectRecvoeryToolView, SaveScanBt));
  for (QLabel* line : {ScanFileNumTitle, SelectRecoveryFileNumTitle}) {
    // Left to right, the lines end 10 pixels before the Recover button; mirrored, they start 10
    // pixels after it.
    PlaceX(line, rtl ? RecvoeryBt->x() + RecvoeryBt->width() + 10 : barWidth - (RecvoeryBt->width() + line->width() + 20));
  }
  ScanFileNumTitle->setAlignment(StartAlignment(rtl));
  for (NSButton* button : {InputScanBt, BackSelectScanDiskBt, BackSelectScanModeBt, ScanRangeBt, BackHomeBt, SaveScanBt}) {
    button->setImagePosition(rtl ? NSButton::ImageRight : NSButton::ImageLeft);
  }
  // The space above the title bar. The bar was put against the top edge earlier in this method, so
  // this comes to 0, and a window 600 high leaves 600 - 70 - 45 = 485 for the card.
  const int gap = H - (BottomY(NavView) + NavView->height());
  // The card sits on the tool bar; its bottom edge is measured from the window's new height.
  Place(ContentView, 10, ToolView->height(), W - 20, H - gap - ToolView->height() - NavView->height());
  const int cw = ContentView->width();
  const int ch = ContentView->height();
  for (QWidget* page : {static_cast<QWidget*>(SelectScanDiskScrollView), static_cast<QWidget*>(SelectScanModeView),
                        static_cast<QWidget*>(SelectScanFileTypeView)}) {
    // The x is kept, so a page waiting outside the card is not pulled into view by a resize.
    Place(page, page->x(), 10, cw - 20, ch - 20);
  }
  QWidget* results = m_ScanFileView->view();
  Place(results, results->x(), 5, cw - 10, ch - 10);
}

// ---- Page switching -------------------------------------------------------------------------

int NSHomeWindowController::DiskToolBarX() const { return IsRightToLeft() ? kLargeWidth + 20 : 0; }

QWidget* NSHomeWindowController::PageView(int64_t page) const {
  switch (page) {
    case EScanViewDisk: return SelectScanDiskScrollView;
    case EScanViewMode: return SelectScanModeView;
    case EScanViewFileType: return SelectScanFileTypeView;
    default: return m_ScanFileView->view();
  }
}

QWidget* NSHomeWindowController::PageToolView(int64_t page) const {
  switch (page) {
    case EScanViewDisk: return SelectScanDiskToolView;
    case EScanViewMode: return SelectScanModeToolView;
    case EScanViewFileType: return SelectScanFileToolView;
    default: return SelectRecvoeryToolView;
  }
}

NSButton* NSHomeWindowController::MainButton(int64_t page) const {
  switch (page) {
    // The disk and mode pages share Next through the default. The results page starts with Stop;
    // the scan handlers put Recover in its place.
    case EScanViewFileType: return ScanBt;
    case EScanViewScan: return StopScanBt;
    default: return NextBt;
  }
}

void NSHomeWindowController::FinishRunningSwitch() {
  // Running animations jump to their ends, so each view ends where its last switch sent it.
  auto animations = std::move(m_Animations);
  m_Animations.clear();
  for (const QPointer<QAbstractAnimation>& animation : animations) {
    if (!animation.isNull() && animation->state() == QAbstractAnimation::Running) {
      // Reaching the total time makes the group finish normally, so its handler sets the final
      // geometry and visibility. A plain stop would leave the view half way and half transparent.
      // Groups that ended earlier have deleted themselves, and their QPointers are null.
      animation->setCurrentTime(animation->totalDuration());
    }
  }
  // A button still waiting for the interrupted switch must not appear during the next one.
  m_ShowButtonTimer.stop();
}

void NSHomeWindowController::Animate(QWidget* view, const QRect& start, const QRect& end, bool fadeIn) {
  view->setGeometry(start);
  // Without a duration the view takes its final state at once, and no effect or timer is involved.
  if (SwitchDuration <= 0) {
    view->setGeometry(end);
    view->setVisible(fadeIn);
    return;
  }
  view->show();
  auto* effect = new QGraphicsOpacityEffect(view);
  effect->setOpacity(fadeIn ? 0.0 : 1.0);
  // The view owns the effect from here on, and setting another one deletes it.
  view->setGraphicsEffect(effect);
  auto* group = new QParallelAnimationGroup(view);
  auto* move = new QPropertyAnimation(view, "geometry", group);
  move->setStartValue(start);
  move->setEndValue(end);
  move->setDuration(SwitchDuration);
  auto* fade = new QPropertyAnimation(effect, "opacity", group);
  fade->setStartValue(fadeIn ? 0.0 : 1.0);
  fade->setEndValue(fadeIn ? 1.0 : 0.0);
  fade->setDuration(SwitchDuration);
  // Removing the effect deletes it and lets the view paint directly again. A view that faded out
  // is hidden only now, so it stays visible during its slide.
  connect(group, &QAbstractAnimation::finished, view, [view, end, fadeIn] {
    view->setGeometry(end);
    view->setGraphicsEffect(nullptr);
    view->setVisible(fadeIn);
  });
  m_Animations.emplace_back(group);
  // The group deletes itself when it ends, which is why m_Animations holds QPointers and not
  // owning pointers.
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NSHomeWindowController::ReturnFromResults() {
  // Sets the disk page up without sliding, since the results page may have been reached by a path
  // whose earlier views now stand anywhere.
  const int cw = ContentView->width();
  // Wherever the slide to the mode page left it, in either direction.
  SelectScanDiskToolView->move(DiskToolBarX(), SelectScanDiskToolView->y());
  SelectScanDiskToolView->show();
  SelectRecvoeryToolView->hide();
  NextBt->show();
  for (NSButton* button : {ScanBt, RecvoeryBt, StopScanBt}) button->hide();
  SelectScanDiskScrollView->move(10, SelectScanDiskScrollView->y());
  SelectScanDiskScrollView->show();
  for (QWidget* page : {static_cast<QWidget*>(SelectScanModeView), static_cast<QWidget*>(SelectScanFileTypeView),
                        m_ScanFileView->view()}) {
    // Parked one card width to the right and hidden; the next slide gives each page its own
    // starting x.
    page->move(cw, page->y());
    page->hide();
  }
}

void NSHomeWindowController::setEScanViewType(int64_t page) {
  if (page == m_eScanViewType) return;
  // The slides below read y and size from the current geometry, so an unfinished switch has to be
  // settled first.
  FinishRunningSwitch();
  const int64_t previous = m_eScanViewType;
  if (page == EScanViewFileType) {
    // Each entry to the file-type page resets the range to the whole disk, so a range chosen for
    // another disk is never carried over. The range button is offered only for a deep scan.
    DeepScanStartPoint = 0;
    DeepScanEndPoint = ScanDiskModel ? ScanDiskModel->DAMediaSize().value_or(0) : 0;
    ScanRangeBt->setVisible(ScanMode == EScanModeDeep);
  }
  if (page == EScanViewDisk && previous == EScanViewScan) {
    ReturnFromResults();
  } else {
    const int64_t leaving = page == EScanViewScan ? EScanViewFileType : previous;
    // The direction comes from comparing page values, so the constants have to keep the order in
    // which the pages are passed.
    const bool forward = page > previous;
    const int toolWidth = ToolView->width();
    const int pageWidth = ContentView->width();
    const int sign = forward ? -1 : 1;
    auto slide = [&](QWidget* view, int width, int rest, bool in) {
      const QRect current = view->geometry();
      if (in) {
        // Going forward, sign is -1: with a width of 980 the new page starts at 980 and moves in
        // to its resting x, while the old one leaves for -980. Going back, both signs turn round.
        Animate(view, QRect(-sign * width, current.y(), current.width(), current.height()),
                QRect(rest, current.y(), current.width(), current.height()), true);
      } else {
        Animate(view, current, QRect(sign * width, current.y(), current.width(), current.height()), false);
      }
    };
    QWidget* leavingBar = PageToolView(leaving);
    slide(leavingBar, toolWidth, 0, false);
    slide(PageView(leaving), pageWidth, 10, false);
    QWidget* enteringBar = PageToolView(page);
    // The disk tool bar is the only one that does not rest at 0 in both directions; mirrored, it
    // keeps clear of the large buttons.
    const int barRest = enteringBar == SelectScanDiskToolView ? DiskToolBarX() : 0;
    if (page == EScanViewScan) {
      // The results view rests at 5, not 10, matching the narrower margin it gets in ResizeView.
      slide(PageView(page), pageWidth, 5, true);
      slide(enteringBar, toolWidth, barRest, true);
    } else {
      slide(enteringBar, toolWidth, barRest, true);
      slide(PageView(page), pageWidth, 10, true);
    }
    // Coming back from the file-type page, the mode page is not given the disk again, since it
    // already had it on the way forward.
    if (page == EScanViewMode && previous != EScanViewFileType) SelectScanModeView->ScanDiskModel(ScanDiskModel);
    if (page == EScanViewFileType) {
      // Arriving straight from the disk page means the mode page was skipped, so its steps are not
      // shown.
      SelectScanFileTypeView->ShowScanModelSteps(previous != EScanViewDisk);
      // Every entry starts with all types selected, whatever was ticked the last time.
      SelectScanFileTypeView->AllSelect();
    }
  }
  // ReturnFromResults has already set the buttons for the disk page; in every other switch all
  // four are hidden until the new page is in place.
  if (page != EScanViewDisk || previous != EScanViewScan) {
    for (NSButton* button : {NextBt, ScanBt, RecvoeryBt, StopScanBt}) button->hide();
  }
  m_eScanViewType = page;
  // Remembered for the timer, which compares it with the current page before it shows a button.
  m_PendingButtonPage = page;
  if (SwitchDuration <= 0) {
    MainButton(page)->show();
  } else {
    // Timed to the length of the slide, so the button appears when the page has arrived. Starting
    // a running timer restarts it.
    m_ShowButtonTimer.start(SwitchDuration);
  }
}
