/*
 * Asks one question at a time in a shared window. Choose stores the disks and the callback, builds
 * one row per disk, lays out the window and shows it. A click on a row only moves the chosen index
 * and recolours the rows. OK, Cancel and a close event all end in Finish, which clears the
 * question, hides the window and then calls the callback. Positions are computed by hand for both
 * reading directions.
 */
#include "NSDiskChooseWindow.h"

#include "LocalizedText.h"
#include "NSButton.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "NSSmallWindow.h"
#include "NSViewColor.h"
#include "PlainText.h"
#include "ProcessWide.h"
#include "ShellFont.h"
#include "ShellGeometry.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

ProcessWide<NSDiskChooseWindow> g_Shared;

constexpr int kCardMargin = 10;
constexpr int kCommandStrip = 55;  // below the card: the two command buttons
constexpr int kInset = 20;         // of the prompt and the list inside the card
constexpr int kPromptTop = 16;
constexpr int kPromptHeight = 56;  // three lines: the longer languages need them
// 16 + 56 + 12 = 84 from the top of the card.
constexpr int kListTop = kPromptTop + kPromptHeight + 12;
constexpr int kRowHeight = 40;
constexpr int kRowStep = 46;
constexpr int kSizeWidth = 110;
constexpr int kCommandWidth = 100;
constexpr int kCommandHeight = 35;
constexpr const char* kChosenColor = "cfe7fc";
constexpr const char* kFreeColor = "f5f7f9";

bool RightToLeft() { return NSLanguage::shareInstance().Direction() == 1; }

// AlignAbsolute keeps left and right literal. The row labels inherit the list's right-to-left
// direction, and Qt would otherwise swap the sides a second time.
Qt::Alignment Side(bool right) {
  return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// The gap after the last shown row is left out: 3 rows take 3 * 46 - 6 = 132. No rows count as one
// (40), and more than four stay at 178 and scroll.
int ListHeight(size_t rows) {
  const int shown = std::clamp(static_cast<int>(rows), 1, NSDiskChooseWindow::kVisibleRows);
  return shown * kRowStep - (kRowStep - kRowHeight);
}

// One row gives 10 + 84 + 40 + 20 + 55 = 209, and four or more give 347.
int ContentHeight(size_t rows) { return kCardMargin + kListTop + ListHeight(rows) + kInset + kCommandStrip; }

}  // namespace

NSDiskChooseWindow& NSDiskChooseWindow::shareInstance() {
  return g_Shared.Get([] { return std::unique_ptr<NSDiskChooseWindow>(new NSDiskChooseWindow()); });
}

NSDiskChooseWindow* NSDiskChooseWindow::sharedIfCreated() { return g_Shared.IfCreated(); }

// Creates the fixed parts with empty rectangles and a height for one row; Layout later sets the
// real geometry from the disks in question.
void NSDiskChooseWindow::windowDidLoad() {
  NSSmallWindow* shown = window();
  // Our layout code mirrors the window itself.
  shown->setLayoutDirection(Qt::LeftToRight);
  shown->setWindowModality(Qt::ApplicationModal);
  // Sends the window's close event through eventFilter, so closing it counts as an answer.
  shown->installEventFilter(this);
  ContentView = SetUpCardWindow(QSize(kContentWidth, ContentHeight(1)), kCardMargin);
  PromptText = CreateLabel(QRect(), ContentView);
  PromptText->setFont(SystemFontOfSize(14));
  PromptText->setWordWrap(true);
  DiskList = new QScrollArea(ContentView);
  DiskList->setFrameShape(QFrame::NoFrame);
  DiskList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DiskList->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  QWidget* content = shown->contentView();
  CancelBt = CreateColor(QRect(), ColorHex("e3effc"), 5, content);
  OKBt = CreateColor(QRect(), ColorHex("0789fa"), 5, content);
  for (NSButton* button : {CancelBt, OKBt}) button->setFont(SystemFontOfSize(14));
  connect(CancelBt, &QAbstractButton::clicked, this, [this] { CancelBtEvent(); });
  connect(OKBt, &QAbstractButton::clicked, this, [this] { OKBtEvent(); });
  UpdateLanguage();
}

void NSDiskChooseWindow::Choose(std::vector<NSDiskModelPtr> disks, QWidget* sender,
                                std::function<void(NSDiskModelPtr)> done) {
  // Must come before the new values are stored: Finish empties m_Disks and m_Done, and would wipe
  // the new question if it ran later.
  Finish(nullptr);
  m_Disks = std::move(disks);
  m_Done = std::move(done);
  m_Chosen = 0;
  // Makes sure the window is loaded, because LoadRows puts its rows into DiskList, which is null
  // until then.
  window();
  LoadRows();
  // Besides the texts this runs Layout, so the new rows have their places before the window
  // appears.
  UpdateLanguage();
  showWindow(sender);
}

// Builds a new container with one button per disk in the order of m_Disks, so button i stands for
// disk i. The old button pointers are dropped first because setWidget deletes the container that
// owns them.
void NSDiskChooseWindow::LoadRows() {
  DiskButtons.clear();
  auto* rows = new QWidget();
  for (size_t i = 0; i < m_Disks.size(); ++i) {
    const NSDiskModel& disk = *m_Disks[i];
    NSButton* row = CreateColor(QRect(), ColorHex(kFreeColor), 5, rows);
    row->setObjectName(QStringLiteral("DiskRow"));
    ShowPlainToolTip(row, ShownName(disk.NameWithDevice()));
    QLabel* name = CreateLabel(QRect(), row);
    KeepPlain(name);  // a volume's label, read from the disk
    // Layout finds the two labels by their object names, so a name changed here has to change
    // there too.
    name->setObjectName(QStringLiteral("DiskTitle"));
    name->setFont(SystemFontOfSize(14));
    QLabel* size = CreateLabel(QRect(), row);
    size->setObjectName(QStringLiteral("DiskSize"));
    size->setFont(SystemFontOfSize(13));
    size->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120)"));
    size->setText(disk.GetAllSize());
    // Clicks on the texts go to the row button beneath them.
    for (QLabel* label : {name, size}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Captured by value, so each row keeps its own index after the loop.
    const int place = static_cast<int>(i);
    connect(row, &QAbstractButton::clicked, this, [this, place] { ChoiceEvent(place); });
    DiskButtons.push_back(row);
  }
  DiskList->setWidget(rows);  // the list's former rows go with their widget
}

// Derives all rectangles from the number of disks and the reading direction. The card is 480 - 20
// = 460 wide and its inner width is 460 - 40 = 420.
void NSDiskChooseWindow::Layout() {
  NSSmallWindow* shown = window();
  const int contentHeight = ContentHeight(m_Disks.size());
  shown->setContentSize(QSize(kContentWidth, contentHeight));
  const int cardWidth = kContentWidth - 2 * kCardMargin;
  const int cardHeight = contentHeight - kCommandStrip - kCardMargin;
  ContentView->setGeometry(kCardMargin, kCardMargin, cardWidth, cardHeight);
  const bool rtl = RightToLeft();
  const int innerWidth = cardWidth - 2 * kInset;
  PromptText->setGeometry(kInset, kPromptTop, innerWidth, kPromptHeight);
  PromptText->setAlignment(Side(rtl));
  DiskList->setGeometry(kInset, kListTop, innerWidth, ListHeight(m_Disks.size()));
  // The scroll bar at the end of the reading direction; the rows are placed by hand either way.
  DiskList->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  DiskList->setVerticalScrollBarPolicy(m_Disks.size() > kVisibleRows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Uses the same condition as the scroll bar policy, so from the fifth disk on the rows end
  // beside the bar and not under it.
  const int rowWidth =
      innerWidth - (m_Disks.size() > kVisibleRows ? DiskList->verticalScrollBar()->sizeHint().width() : 0);
  // The scroll area does not resize its widget by itself, so the container gets its full height
  // here: 5 disks need 5 * 46 - 6 = 224 inside a list 178 high.
  if (QWidget* rows = DiskList->widget())
    rows->resize(rowWidth, static_cast<int>(m_Disks.size()) * kRowStep - (kRowStep - kRowHeight));
  for (size_t i = 0; i < DiskButtons.size(); ++i) {
    NSButton* row = DiskButtons[i];
    row->setGeometry(0, static_cast<int>(i) * kRowStep, rowWidth, kRowHeight);
    auto* name = row->findChild<QLabel*>(QStringLiteral("DiskTitle"));
    auto* size = row->findChild<QLabel*>(QStringLiteral("DiskSize"));
    // The three gaps of 12 lie before, between and after the labels. Without a scroll bar the name
    // gets 420 - 110 - 36 = 274: left to right it spans 12 to 286 and the size starts at 298.
    const int nameWidth = rowWidth - kSizeWidth - 3 * 12;
    // A long label gives way in its middle: the device name at its end stays readable (the
    // row's tool tip keeps the whole title).
    name->setText(
        QFontMetrics(name->font()).elidedText(ShownName(m_Disks[i]->NameWithDevice()), Qt::ElideMiddle, nameWidth));
    name->setGeometry(rtl ? rowWidth - 12 - nameWidth : 12, 0, nameWidth, kRowHeight);
    size->setGeometry(rtl ? 12 : rowWidth - 12 - kSizeWidth, 0, kSizeWidth, kRowHeight);
    name->setAlignment(Side(rtl));
    size->setAlignment(Side(!rtl));
  }
  PaintRows();
  // Left to right, Cancel starts at 480 - 110 = 370 and OK at 370 - 115 = 255; mirrored, Cancel
  // starts at 10 and OK at 125.
  const int cancelX = rtl ? 10 : kContentWidth - (kCommandWidth + 10);
  CancelBt->setGeometry(FrameFromBottomLeft(cancelX, 10, kCommandWidth, kCommandHeight, contentHeight));
  OKBt->setGeometry(FrameFromBottomLeft(rtl ? cancelX + kCommandWidth + 15 : cancelX - (kCommandWidth + 15), 10,
                                        kCommandWidth, kCommandHeight, contentHeight));
  shown->UpdateWindowsBt(rtl ? 1 : 0);
}

void NSDiskChooseWindow::UpdateLanguage() {
  // The labels and buttons are null until the window loads; Choose calls this again, so an earlier
  // language change is not lost.
  if (!isWindowLoaded()) return;
  window()->setTitle(Tr("ChooseRecordDiskTitle"));
  PromptText->setText(Tr("ChooseRecordDiskPrompt"));
  OKBt->setTitle(Tr("确定"));
  OKBt->setTextColor(Qt::white);
  CancelBt->setTitle(Tr("取消"));
  CancelBt->setTextColor(ColorHex("0789fa"));
  Layout();
}

// A row outside the list leaves the choice as it was. The window stays open, since only Finish
// gives the answer.
void NSDiskChooseWindow::ChoiceEvent(int row) {
  if (row < 0 || row >= static_cast<int>(m_Disks.size())) return;
  m_Chosen = row;
  PaintRows();
}

void NSDiskChooseWindow::PaintRows() {
  for (size_t i = 0; i < DiskButtons.size(); ++i)
    DiskButtons[i]->setBackgroundColor(ColorHex(static_cast<int>(i) == m_Chosen ? kChosenColor : kFreeColor));
}

void NSDiskChooseWindow::OKBtEvent() {
  // With no disks, index 0 is not below 0 and the answer is null. The pointer is passed by value,
  // so it outlasts the clearing of m_Disks in Finish.
  Finish(m_Chosen < static_cast<int>(m_Disks.size()) ? m_Disks[static_cast<size_t>(m_Chosen)] : nullptr);
}

void NSDiskChooseWindow::CancelBtEvent() { Finish(nullptr); }

// Takes the callback out before doing anything else, so a second call, or a close event after the
// answer, finds none and the answer goes out once. The callback runs last, with the old question
// cleared and the window hidden, so it can call Choose again.
void NSDiskChooseWindow::Finish(NSDiskModelPtr disk) {
  std::function<void(NSDiskModelPtr)> done = std::move(m_Done);
  // A moved-from std::function has no specified content; the explicit null makes the later test
  // reliable.
  m_Done = nullptr;
  m_Disks.clear();
  if (isWindowLoaded()) window()->hide();
  if (done) done(std::move(disk));
}

// The event is passed on to the base class in either case, so the filter adds the answer without
// blocking the close.
bool NSDiskChooseWindow::eventFilter(QObject* watched, QEvent* event) {
  // The title bar's close button (or the window manager) closing the window cancels.
  if (isWindowLoaded() && watched == window() && event->type() == QEvent::Close) Finish(nullptr);
  return NSWindowController::eventFilter(watched, event);
}
