/*
 * Shows up to three scan modes as clickable panels and remembers the chosen one as a number.
 * ScanDiskModel hides the panels the disk doesn't offer and picks a default; a later click on a
 * panel replaces it. Both go through setSelectMode, which stores the mode and repaints all three
 * panels. Panel index 0, 1, 2 means deleted-file, deep, formatted in every array here.
 */
#include "NSSelectScanModeView.h"

#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "SetupLook.h"
#include "ShellFont.h"

namespace {

// Indexed by panel, like the subtitle keys below, so the order must stay the same as that of
// ScanView.
constexpr const char* kTitleKeys[3] = {TrKey("Mode1Name"), TrKey("Mode2Name"), TrKey("Mode3Name")};
constexpr const char* kSubTitleKeys[3] = {TrKey("Mode1Title"), TrKey("Mode2Title"), TrKey("Mode3Title")};
constexpr int kIconSize = 20;

// The panel that shows a mode: any value but 0 and 2 shows as the deep scan.
int PanelOfMode(int64_t mode) { return mode == EScanModeDeleted ? 0 : mode == EScanModeFormatted ? 2 : 1; }

}  // namespace

NSSelectScanModeView::NSSelectScanModeView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  KeepLeftToRight(this);
  setGeometry(frame);
  StepsView = new NSStepsHeader({{"selectDisk_2", "selectScanMode_2", "selectFileType_1"},
                                 {TrKey("SelectDiskTitle"), TrKey("ScanModeTitle"), TrKey("SelectFileTypeTitle")},
                                 {"1e92ff", "1e92ff", "7e99a9"},
                                 1},
                                this);
  for (int panel = 0; panel < 3; ++panel) {
    auto* view = new NSViewColor(this);
    view->resize(kPanelWidth, kPanelHeight);
    view->setCornerRadius(10);
    ScanView[panel] = view;
    SelectIcon[panel] = CreateImageView(QRect(15, 12, kIconSize, kIconSize), view);
    Title[panel] = CreateLabel(QRect(45, 10, kPanelWidth - 45, 20), view);
    Title[panel]->setFont(SystemFontOfSize(18));
    SubTitle[panel] = CreateLabel(QRect(45, kPanelHeight - 60, kPanelWidth - 55, 50), view);
    SubTitle[panel]->setWordWrap(true);
    SubTitle[panel]->setStyleSheet(QStringLiteral("color: rgb(150, 150, 150)"));
    // Covers the whole panel and is created after the icon and labels, so it lies above them and
    // takes a click anywhere on the panel.
    ScanBt[panel] = CreateImage(QRect(0, 0, kPanelWidth, kPanelHeight), QIcon(), view);
  }
  connect(ScanBt[0], &QAbstractButton::clicked, this, [this] { DeleteScanBtEvent(); });
  connect(ScanBt[1], &QAbstractButton::clicked, this, [this] { DeepScanBtEvent(); });
  connect(ScanBt[2], &QAbstractButton::clicked, this, [this] { FormatScanBtEvent(); });
  // Sets the texts and, through Layout, the final positions, so the header and all panels must
  // exist by now.
  UpdateLanguage();
  setSelectMode(EScanModeDeleted);
}

// The value is stored as given, even when it is not a known mode: 7 would highlight the deep panel
// while SelectMode() returns 7. Whether the panel is visible is not checked here.
void NSSelectScanModeView::setSelectMode(int64_t mode) {
  m_SelectMode = mode;
  const int chosen = PanelOfMode(mode);
  for (int panel = 0; panel < 3; ++panel) {
    const bool selected = panel == chosen;
    ScanView[panel]->setBackgroundColor(ColorHex(selected ? "d5eafe" : "f5f7f9"));
    SetImage(SelectIcon[panel], selected ? QStringLiteral("Select") : QStringLiteral("NoSelect"));
    ScanView[panel]->update();
  }
}

// A null disk leaves the panels and the chosen mode as they were.
void NSSelectScanModeView::ScanDiskModel(const NSDiskModelPtr& disk) {
  if (!disk) return;
  const bool offers[3] = {disk->isDeleteScan(), disk->isDeepScan(), disk->isFormattedScan()};
  // A hidden panel takes no clicks, so only an offered mode can be chosen.
  for (int panel = 0; panel < 3; ++panel) ScanView[panel]->setVisible(offers[panel]);
  // The first offered mode wins, in panel order: a disk offering deep and formatted starts with
  // deep. Formatted is also what remains when none is offered and all panels are hidden.
  setSelectMode(offers[0] ? EScanModeDeleted : offers[1] ? EScanModeDeep : EScanModeFormatted);
}

void NSSelectScanModeView::UpdateLanguage() {
  StepsView->UpdateLanguage();
  for (int panel = 0; panel < 3; ++panel) {
    Title[panel]->setText(Tr(kTitleKeys[panel]));
    SubTitle[panel]->setText(Tr(kSubTitleKeys[panel]));
  }
  Layout();
}

void NSSelectScanModeView::resizeEvent(QResizeEvent*) { Layout(); }

void NSSelectScanModeView::Layout() {
  const int width = this->width();
  StepsView->move((width - NSStepsHeader::kWidth) / 2, 20);
  const bool rtl = IsRightToLeft();
  // Always three steps, because this page is itself the middle one.
  StepsView->Layout(true, rtl);
  const int panelX = (width - kPanelWidth) / 2;
  // Fixed places, 130 apart for panels 100 high. A hidden panel leaves its space empty; the others
  // don't move up.
  const int tops[3] = {120, 250, 380};
  for (int panel = 0; panel < 3; ++panel) {
    ScanView[panel]->setGeometry(panelX, tops[panel], kPanelWidth, kPanelHeight);
    // Left to right, the icon is at 15 and the texts start at 45. Right to left, the icon moves to
    // 930 - 20 - 15 = 895 and the texts run from 10 to 880, 15 short of it.
    const int iconX = rtl ? kPanelWidth - kIconSize - 15 : 15;
    SelectIcon[panel]->move(iconX, 12);
    const int textX = rtl ? 10 : iconX + kIconSize + 10;
    const int titleWidth = rtl ? iconX - 25 : kPanelWidth - textX;
    const int subWidth = rtl ? iconX - 25 : kPanelWidth - (15 + kIconSize + 20);
    Title[panel]->setGeometry(textX, 10, titleWidth, 20);
    SubTitle[panel]->setGeometry(textX, kPanelHeight - 10 - 50, subWidth, 50);
    Title[panel]->setAlignment(StartAlignment(rtl));
    // Swaps vertical centring for top alignment, so a subtitle starts right below the title
    // whether it wraps or not.
    SubTitle[panel]->setAlignment((StartAlignment(rtl) & ~Qt::AlignVCenter) | Qt::AlignTop);
  }
}
