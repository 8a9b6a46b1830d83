/*
 * Builds the settings window and keeps its four check boxes in step with the stored options.
 * windowDidLoad creates the controls and fixes their vertical places, then UpdateLanguage sets
 * texts, widths and horizontal places, and can run again when the language changes. A click writes
 * its option at once, so there is nothing to confirm or cancel on closing. ShowStates goes the
 * other way and fills the boxes from the stored options.
 */
#include "NSSetWindow.h"

#include "ProcessWide.h"

#include <algorithm>

#include "Configuration.h"
#include "NSColorExternal.h"
#include "NSKextManager.h"
#include "LocalizedText.h"
#include "NSLanguage.h"
#include "TextMeasure.h"
#include "NamedImage.h"
#include "ShellFont.h"
#include "ShellGeometry.h"

namespace {

// These are lookup keys, not finished texts. UpdateLanguage translates them on each run, so they
// can stay constant while the language changes.
constexpr const char* kScanOtherTypeKey = TrKey("扫描额外已知文件(仅支持深度扫描)");
constexpr const char* kShowThumbnailKey = TrKey("扫描文件显示缩略图");
constexpr const char* kKextScanKey = TrKey("启用内核扫描(切换后需要重启软件)");
constexpr const char* kScanSaveRecordKey = TrKey("扫描并且保存记录(重新扫描可导入)");

// Vertical places of the window description, from the bottom of their parent.
constexpr int kColumnY = 50;
constexpr int kColumnHeight = 265;
// The bottom row ends at 12 + 28 = 40, which leaves 10 points below the columns that start at 50.
constexpr int kBottomRowY = 12;
constexpr int kBottomRowHeight = 28;
constexpr int kBoxHeight = 30;
constexpr int kOKWidth = 80;
constexpr float kBoxFontSize = 13;
constexpr float kTabFontSize = 14;


float Measure(const QString& text, float size) { return MyExtensions::WidthForString(text.toStdString(), size); }

// Turns a distance from the bottom into Qt's distance from the top: y 50 and height 265 in a
// parent of 400 give a top of 85. The horizontal place is left as it is.
void SetY(QWidget* widget, int y, int height, int parentHeight) {
  widget->setGeometry(widget->x(), parentHeight - y - height, widget->width(), height);
}

// The counterpart of SetY: vertical place and height stay untouched, so UpdateLanguage can repeat
// the horizontal layout without disturbing the rest.
void SetX(QWidget* widget, int x, int width) { widget->setGeometry(x, widget->y(), width, widget->height()); }

}  // namespace

namespace {

// Kept outside shareInstance so that sharedIfCreated can ask for the window without making it.
ProcessWide<NSSetWindow> g_SharedNSSetWindow;

}  // namespace

NSSetWindow& NSSetWindow::shareInstance() {
  return g_SharedNSSetWindow.Get([] {
    return std::unique_ptr<NSSetWindow>(new NSSetWindow(Configuration::shareInstance(), NSKextManager::shareInstance()));
  });
}

NSSetWindow* NSSetWindow::sharedIfCreated() { return g_SharedNSSetWindow.IfCreated(); }

NSSetWindow::NSSetWindow(Configuration& configuration, NSKextManager& kextManager)
    : m_Configuration(configuration), m_KextManager(kextManager) {}

// The width is provisional and the title is missing; UpdateLanguage supplies both once the texts
// are known. The top is counted from the upper edge of ContentView.
NSButton* NSSetWindow::MakeCheckBox(int top, void (NSSetWindow::*action)()) {
  auto* box = new NSButton(ContentView);
  box->setCheckable(true);
  box->setGeometry(20, top, 260, kBoxHeight);
  box->setFont(SystemFontOfSize(kBoxFontSize));
  box->setAlignment(NSButton::AlignLeft);
  box->setIconSize(QSize(14, 14));
  // Qt toggles a checkable button before it emits clicked, so the handlers read the new state.
  // setChecked doesn't emit clicked, so filling the boxes from code never runs the handlers.
  connect(box, &QAbstractButton::clicked, this, action);
  return box;
}

void NSSetWindow::windowDidLoad() {
  NSSmallWindow* shown = window();
  shown->windowButtons()->minitButton->hide();
  shown->windowButtons()->zoomButton->hide();
  shown->setBackgroundColor(ColorHex("eef3f7"));
  // The width only serves until UpdateLanguage works out the real one from the texts.
  shown->setContentSize(QSize(450, kContentHeight));
  QWidget* content = shown->contentView();

  ContentView = new NSViewColor(content);
  ContentView->setBackgroundColor(Qt::white);
  ContentView->setCornerRadius(5);
  YinyingNSView(ContentView, QColor(0, 0, 0, 26));
  SwitchView = new NSViewColor(content);
  SwitchView->setBackgroundColor(ColorHex("C7D7E4"));
  SwitchView->setCornerRadius(5);
  YinyingNSView(SwitchView, QColor(0, 0, 0, 26));
  // Set once here, because the language affects only horizontal places and widths.
  SetY(ContentView, kColumnY, kColumnHeight, kContentHeight);
  SetY(SwitchView, kColumnY, kColumnHeight, kContentHeight);

  ScanTypeBt = CreateImage(QRect(), NamedImage("SetScanBt"), SwitchView);
  // The bottom edge lies at 265 - 35 = 230, so with a height of 30 the tab starts 5 points below
  // the top of its column.
  ScanTypeBt->setGeometry(FrameFromBottomLeft(5, kColumnHeight - 35, 110, 30, kColumnHeight));
  ScanTypeBt->setIconSize(QSize(18, 18));
  ScanTypeBt->setAlignment(NSButton::AlignCentre);
  ScanTypeBt->setFont(SystemFontOfSize(kTabFontSize));
  ScanTypeBt->setTextColor(ColorHex("0889fa"));
  ScanTypeBt->setBackgroundColor(Qt::white);
  ScanTypeBt->setCornerRadius(5);

  ScanOtherTypeBt = MakeCheckBox(20, &NSSetWindow::ScanOtherTypeBtEvent);
  ShowThumbnailBt = MakeCheckBox(70, &NSSetWindow::ShowThumbnailBtEvent);
  KextScanBt = MakeCheckBox(120, &NSSetWindow::KextScanBtEvent);
  ScanSaveRecordBt = MakeCheckBox(170, &NSSetWindow::ScanSaveRecordBtEvent);

  DefaultBt = new NSButton(content);
  DefaultBt->setFont(SystemFontOfSize(kBoxFontSize));
  // The x of 0 is a placeholder here and for OKBt below; UpdateLanguage places both by layout
  // direction.
  DefaultBt->setGeometry(FrameFromBottomLeft(0, kBottomRowY, 100, kBottomRowHeight, kContentHeight));
  connect(DefaultBt, &QAbstractButton::clicked, this, &NSSetWindow::DefaultBtEvent);
  OKBt = new NSButton(content);
  OKBt->setFont(SystemFontOfSize(kBoxFontSize));
  OKBt->setBackgroundColor(ColorHex("0889fa"));
  OKBt->setCornerRadius(4);
  OKBt->setGeometry(FrameFromBottomLeft(0, kBottomRowY, kOKWidth, kBottomRowHeight, kContentHeight));
  connect(OKBt, &QAbstractButton::clicked, this, &NSSetWindow::OKBtEvent);

  // Has to come last, since it uses all the controls created above.
  UpdateLanguage();
}

void NSSetWindow::UpdateLanguage() {
  // The second test covers a call that comes before windowDidLoad has created the controls.
  if (!isWindowLoaded() || ScanTypeBt == nullptr) return;
  NSSmallWindow* shown = window();
  shown->setTitle(Tr("高级设置"));

  const QString tab = Tr("扫描设定");
  ScanTypeBt->setTitle(tab);
  // A text 60 wide needs 110 and gets the minimum of 120; one 90 wide gets 140.
  const int tabW = static_cast<int>(std::ceil(std::max(120.0f, Measure(tab, kTabFontSize) + 30 + 20)));

  const std::pair<NSButton*, const char*> boxes[] = {{ScanOtherTypeBt, kScanOtherTypeKey},
                                                     {ShowThumbnailBt, kShowThumbnailKey},
                                                     {KextScanBt, kKextScanKey},
                                                     {ScanSaveRecordBt, kScanSaveRecordKey}};
  // All boxes share the width of the longest translated text, so none is cut off.
  float widest = 0;
  for (const auto& [box, key] : boxes) {
    box->setTitle(Tr(key));
    widest = std::max(widest, Measure(box->text(), kBoxFontSize));
  }
  // The 20 points hold the box image (14) and its gap (6).
  const int boxW = static_cast<int>(std::ceil(widest)) + 20;
  // The 40 covers the 20 point margins on both sides of the boxes. A boxW of 250 stays at the
  // minimum of 300, while 290 gives 330.
  const int contentW = std::max(300, boxW + 40);
  // Margin, tab column, gap, content column, margin: a tabW of 120 and a contentW of 300 give 450.
  const int windowW = tabW + 10 + 10 + contentW + 10;
  shown->setContentSize(QSize(windowW, kContentHeight));

  const QString defaults = Tr("恢复默认值");
  const int defW = static_cast<int>(std::ceil(Measure(defaults, kBoxFontSize))) + 20;

  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  if (!rightToLeft) {
    SetX(SwitchView, 10, tabW);
    // QRect::right() is x + width - 1, hence the + 1. With tabW 120 the left column ends at 130
    // and the content starts at 140, after a gap of 10.
    SetX(ContentView, SwitchView->geometry().right() + 1 + 10, contentW);
    SetX(DefaultBt, ContentView->x(), defW);
    SetX(OKBt, windowW - OKBt->width() - 10, OKBt->width());
  } else {
    // The mirrored order: with the same widths the content covers 10 to 310 and the tab column 320
    // to 440, so the window's width stays the same.
    SetX(ContentView, 10, contentW);
    SetX(SwitchView, ContentView->geometry().right() + 1 + 10, tabW);
    // Lines up the button's right edge with that of the content column, as its left edge is lined
    // up in the other direction.
    SetX(DefaultBt, ContentView->geometry().right() + 1 - defW, defW);
    SetX(OKBt, 10, OKBt->width());
  }
  const auto position = rightToLeft ? NSButton::ImageRight : NSButton::ImageLeft;
  ScanTypeBt->setImagePosition(position);
  SetX(ScanTypeBt, 5, tabW - 10);
  for (const auto& [box, key] : boxes) {
    box->setImagePosition(position);
    box->setAlignment(NSButton::AlignLeft);
    SetX(box, 20, contentW - 40);
    box->setTextColor(Qt::black);
  }
  ShowStates();

  DefaultBt->setTitle(defaults);
  OKBt->setTitle(Tr("确定"));
  ScanTypeBt->setTextColor(ColorHex("0889fa"));
  DefaultBt->setTextColor(ColorHex("0889fa"));
  OKBt->setTextColor(Qt::white);
  DefaultBt->setBorder(1, ColorHex("0889fa"));
  DefaultBt->setCornerRadius(4);
  UpdateWindowsBt();
}

// Reads the stored options rather than the boxes, so the window shows what is really in force. The
// check mark is a separate image and must be renewed whenever the checked state changes.
void NSSetWindow::ShowStates() {
  ScanOtherTypeBt->setChecked(m_Configuration.isScanOtherType());
  ShowThumbnailBt->setChecked(m_Configuration.isShowThumbnail());
  KextScanBt->setChecked(m_KextManager.isKextScan());
  ScanSaveRecordBt->setChecked(m_Configuration.isScanSaveRecord());
  for (NSButton* box : {ScanOtherTypeBt, ShowThumbnailBt, KextScanBt, ScanSaveRecordBt}) {
    box->setImage(NamedImage(box->isChecked() ? "Check_YES" : "Check_NO"));
  }
}

// Stores the option at once and renews only this box's image; the three handlers below work the
// same way.
void NSSetWindow::ScanOtherTypeBtEvent() {
  m_Configuration.setIsScanOtherType(ScanOtherTypeBt->isChecked());
  ScanOtherTypeBt->setImage(NamedImage(ScanOtherTypeBt->isChecked() ? "Check_YES" : "Check_NO"));
}

void NSSetWindow::ShowThumbnailBtEvent() {
  m_Configuration.setIsShowThumbnail(ShowThumbnailBt->isChecked());
  ShowThumbnailBt->setImage(NamedImage(ShowThumbnailBt->isChecked() ? "Check_YES" : "Check_NO"));
}

void NSSetWindow::KextScanBtEvent() {
  // This option is kept by the kext manager, unlike the other three, which the configuration
  // holds.
  m_KextManager.setIsKextScan(KextScanBt->isChecked());
  KextScanBt->setImage(NamedImage(KextScanBt->isChecked() ? "Check_YES" : "Check_NO"));
}

void NSSetWindow::ScanSaveRecordBtEvent() {
  m_Configuration.setIsScanSaveRecord(ScanSaveRecordBt->isChecked());
  ScanSaveRecordBt->setImage(NamedImage(ScanSaveRecordBt->isChecked() ? "Check_YES" : "Check_NO"));
}

void NSSetWindow::DefaultBtEvent() {
  for (NSButton* box : {ScanOtherTypeBt, ShowThumbnailBt, KextScanBt, ScanSaveRecordBt}) box->setChecked(true);
  // Stored explicitly, because setChecked above doesn't run the click handlers.
  m_Configuration.setIsScanOtherType(true);
  m_Configuration.setIsShowThumbnail(true);
  m_KextManager.setIsKextScan(true);
  m_Configuration.setIsScanSaveRecord(true);
  // Reads the options back, which also renews the four images.
  ShowStates();
}

// Nothing is saved here, as each click has already stored its option.
void NSSetWindow::OKBtEvent() { window()->close(); }

// Passes the layout direction on to the window, 1 for right to left, so this has to run again
// after a language change.
void NSSetWindow::UpdateWindowsBt() { window()->UpdateWindowsBt(NSLanguage::shareInstance().Direction()); }
