/*
 * Builds a picker with two groups of buttons and keeps the result as two codes. windowDidLoad
 * creates the widgets, and UpdateLanguage places and titles them. A click on a choice repaints its
 * group and stores the code from SizeCode or TimeCode, but the handler hears nothing until a
 * command button is clicked. The stored codes outlive a closed window, and Show paints the
 * highlights from them again. The widget pointers are null before loading, so Show calls window()
 * first and the other public methods that touch widgets test isWindowLoaded().
 */
#include "NSFilterWindow.h"

#include "LocalizedText.h"
#include "NSButton.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "NSSmallWindow.h"
#include "NSViewColor.h"
#include "ProcessWide.h"
#include "ShellFont.h"
#include "ShellGeometry.h"

#include <QLabel>

namespace {

ProcessWide<NSFilterWindow> g_Shared;

constexpr int kCardMargin = 10;
// The card leaves the bottom strip to the two command buttons.
constexpr int kCardHeight = NSFilterWindow::kContentHeight - 55 - kCardMargin;
constexpr int kTitleWidth = 110;
constexpr int kChoiceWidth = 130;
constexpr int kChoiceHeight = 30;
// A step is a button plus a gap of 10. Left to right, the columns start at 120, 260 and 400, and
// the last ends at 530, inside the panel's 550.
constexpr int kColumnStep = 140;
constexpr int kRowStep = 40;
constexpr int kCommandWidth = 100;
constexpr int kCommandHeight = 35;

// Time choices in grid order: the day count of each range ("" for any time), the open-ended
// one last.
constexpr const char* kTimeFormats[NSFilterWindow::kChoices] = {nullptr,  "< 1%@",  "< 3%@",  "< 7%@", "< 14%@",
                                                                "< 30%@", "< 60%@", "< 90%@", "> 90%@"};
// The size ranges keep their titles in every language.
constexpr const char* kSizeTitles[NSFilterWindow::kChoices] = {
    nullptr, "< 1MB", "1MB ~ 100MB", "100MB ~ 500MB", "500MB ~ 1GB", "1GB ~ 2GB", "2GB ~ 3GB", "3GB ~ 5GB", "> 5GB"};

bool RightToLeft() { return NSLanguage::shareInstance().Direction() == 1; }

}  // namespace

const char* const NSFilterWindow::kChosenColor = "cfe7fc";
const char* const NSFilterWindow::kFreeColor = "f5f7f9";

NSFilterWindow& NSFilterWindow::shareInstance() {
  return g_Shared.Get([] { return std::unique_ptr<NSFilterWindow>(new NSFilterWindow()); });
}

NSFilterWindow* NSFilterWindow::sharedIfCreated() { return g_Shared.IfCreated(); }

// UpdateLanguage adds this to both the window and the title column, so the grid keeps its size and
// only shifts: with 80 extra the window is 650 wide, the titles 190, and the first column starts
// at 200.
int NSFilterWindow::ExtraWidth(int64_t language) {
  if (language == 6) return 80;                                     // Russian
  if (language == 8 || language == 9 || language == 11) return 50;  // Portuguese, Spanish, Indonesian
  return 0;
}

// Size codes start at 2: the first range has the code after "any size"'s 0 and an unused 1.
ResultSizeFilter NSFilterWindow::SizeCode(int choice) { return choice <= 0 ? 0 : choice + 1; }
// Time codes have no gap, unlike size codes: choice 3 is time code 3 but size code 4. In both
// groups a choice of 0 or below gives 0, which means no limit.
ResultTimeFilter NSFilterWindow::TimeCode(int choice) { return choice <= 0 ? 0 : choice; }

// ContentView has to exist before the two Load calls, because the titles and choices are created
// as its children.
void NSFilterWindow::windowDidLoad() {
  ContentView = SetUpCardWindow(QSize(kContentWidth, kContentHeight), kCardMargin);
  ContentView->setGeometry(kCardMargin, kCardMargin, kContentWidth - 2 * kCardMargin, kCardHeight);
  LoadTimeSelectButton();
  LoadSizeSelectButton();
  QWidget* content = window()->contentView();
  RetFilterBt = CreateColor(QRect(), ColorHex("e3effc"), 5, content);
  OKFilterBt = CreateColor(QRect(), ColorHex("0789fa"), 5, content);
  // Only height and y are final here; x stays 0 until UpdateLanguage moves the buttons to the side
  // the reading direction asks for.
  for (NSButton* button : {RetFilterBt, OKFilterBt}) {
    button->setGeometry(FrameFromBottomLeft(0, 15, kCommandWidth, kCommandHeight, kContentHeight));
    button->setFont(SystemFontOfSize(14));
  }
  connect(RetFilterBt, &QAbstractButton::clicked, this, [this] { RetFilterBtEvent(); });
  connect(OKFilterBt, &QAbstractButton::clicked, this, [this] { OKFilterBtEvent(); });
  // These two come last because they paint and place the buttons made above. The codes may have
  // been set before loading, so the highlights start from them and not from the first choices.
  DefaultFilter(m_eFilterSize, m_eFilterTime);
  UpdateLanguage();
}

NSButton* NSFilterWindow::MakeChoice() {
  NSButton* button = CreateColor(QRect(0, 0, kChoiceWidth, kChoiceHeight), ColorHex(kFreeColor), 5, ContentView);
  button->setTextColor(Qt::black);
  button->setFont(SystemFontOfSize(13));
  return button;
}

// Both groups share this code and differ only in the array they fill and the member function they
// report to. The title gets no text or geometry here; UpdateLanguage supplies both.
QLabel* NSFilterWindow::LoadGroup(std::array<NSButton*, kChoices>& buttons, void (NSFilterWindow::*chosen)(int)) {
  QLabel* title = CreateLabel(QRect(), ContentView);
  title->setFont(SystemFontOfSize(14));
  title->setWordWrap(true);
  for (int choice = 0; choice < kChoices; ++choice) {
    buttons[choice] = MakeChoice();
    // The index is captured by value, so each button keeps its own place in the group after the
    // loop has moved on.
    connect(buttons[choice], &QAbstractButton::clicked, this, [this, chosen, choice] { (this->*chosen)(choice); });
  }
  return title;
}

void NSFilterWindow::LoadTimeSelectButton() {
  FilterTimeTitle = LoadGroup(TimeButtons, &NSFilterWindow::TimeChoiceEvent);
}

void NSFilterWindow::LoadSizeSelectButton() {
  FilterSizeTitle = LoadGroup(SizeButtons, &NSFilterWindow::SizeChoiceEvent);
  // Starts at 1 because entry 0 of the table is null: "any size" is translated, so UpdateLanguage
  // sets it.
  for (int choice = 1; choice < kChoices; ++choice)
    SizeButtons[choice]->setTitle(QString::fromLatin1(kSizeTitles[choice]));
}

void NSFilterWindow::Paint(NSButton* button, bool chosen) {
  button->setBackgroundColor(ColorHex(chosen ? kChosenColor : kFreeColor));
}

void NSFilterWindow::SetNoSelectSize() {
  if (!isWindowLoaded()) return;
  for (NSButton* button : SizeButtons) Paint(button, false);
}

void NSFilterWindow::SetNoSelectTime() {
  if (!isWindowLoaded()) return;
  for (NSButton* button : TimeButtons) Paint(button, false);
}

// Clears both groups first, so exactly one button in each ends up highlighted. Size code 5 matches
// choice 4, "500MB ~ 1GB"; size code 1 matches nothing, so sizeChoice stays 0 and the first button
// is painted.
void NSFilterWindow::DefaultFilter(ResultSizeFilter size, ResultTimeFilter time) {
  if (!isWindowLoaded()) return;
  SetNoSelectSize();
  SetNoSelectTime();
  int sizeChoice = 0, timeChoice = 0;
  for (int choice = 1; choice < kChoices; ++choice) {
    if (SizeCode(choice) == size) sizeChoice = choice;
    if (TimeCode(choice) == time) timeChoice = choice;
  }
  Paint(SizeButtons[sizeChoice], true);
  Paint(TimeButtons[timeChoice], true);
}

// The code is stored even when the window is not loaded; only the painting depends on the widgets.
// An index outside 0 to 8 changes neither.
void NSFilterWindow::SizeChoiceEvent(int choice) {
  if (choice < 0 || choice >= kChoices) return;
  SetNoSelectSize();
  if (isWindowLoaded()) Paint(SizeButtons[choice], true);
  m_eFilterSize = SizeCode(choice);
}

void NSFilterWindow::TimeChoiceEvent(int choice) {
  if (choice < 0 || choice >= kChoices) return;
  SetNoSelectTime();
  if (isWindowLoaded()) Paint(TimeButtons[choice], true);
  m_eFilterTime = TimeCode(choice);
}

void NSFilterWindow::OKFilterBtEvent() {
  if (handler) handler(m_eFilterSize, m_eFilterTime);
  if (isWindowLoaded()) window()->close();
}

// DefaultFilter only paints, so the codes are reset separately. That happens before the handler
// runs, so a handler that reads eFilterSize() or eFilterTime() sees 0 as well.
void NSFilterWindow::RetFilterBtEvent() {
  m_eFilterSize = 0;
  m_eFilterTime = 0;
  DefaultFilter(0, 0);
  if (handler) handler(0, 0);
  if (isWindowLoaded()) window()->close();
}

void NSFilterWindow::Show(QWidget* sender) {
  // Called for its loading effect: on a window not yet loaded, the next two calls would return
  // without doing anything.
  window();
  DefaultFilter(m_eFilterSize, m_eFilterTime);
  UpdateLanguage();
  showWindow(sender);
}

void NSFilterWindow::UpdateLanguage() {
  if (!isWindowLoaded()) return;
  NSSmallWindow* shown = window();
  shown->setTitle(Tr("过滤条件"));
  // The width is always computed from the constant, not from the current size, so repeated calls
  // do not add the extra again.
  const int extra = ExtraWidth(NSLanguage::shareInstance().Language());
  const int contentWidth = kContentWidth + extra;
  shown->setContentSize(QSize(contentWidth, kContentHeight));
  ContentView->setGeometry(ContentView->x(), ContentView->y(), contentWidth - 2 * kCardMargin, ContentView->height());
  const int panelWidth = ContentView->width();
  const int panelHeight = ContentView->height();
  const bool rtl = RightToLeft();

  // Titles at the start side; the grid of choices runs from there in reading order.
  const int titleWidth = kTitleWidth + extra;
  const int titleX = rtl ? panelWidth - titleWidth : 0;
  const Qt::Alignment titleAlign = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  auto placeGroup = [&](QLabel* title, const std::array<NSButton*, kChoices>& buttons, int titleY) {
    title->setGeometry(FrameFromBottomLeft(titleX, titleY, titleWidth, 40, panelHeight));
    title->setAlignment(titleAlign);
    for (int choice = 0; choice < kChoices; ++choice) {
      const int row = choice / 3, column = choice % 3;
      // Right to left, the columns count down from the title: with no extra, titleX is 440 and the
      // columns start at 300, 160 and 20. y is measured from the bottom, so subtracting kRowStep
      // puts the next row lower.
      const int x = rtl ? titleX - kColumnStep * (column + 1) : kTitleWidth + 10 + extra + kColumnStep * column;
      buttons[choice]->setGeometry(
          FrameFromBottomLeft(x, titleY + 10 - kRowStep * row, kChoiceWidth, kChoiceHeight, panelHeight));
    }
  };
  // With the panel 365 high, the time title sits at 305 and its rows at 315, 275 and 235; the size
  // title sits at 132 and its rows at 142, 102 and 62, so the groups do not overlap.
  placeGroup(FilterTimeTitle, TimeButtons, panelHeight - 60);
  placeGroup(FilterSizeTitle, SizeButtons, panelHeight / 2 - 50);

  // Left to right, the clear button is at 460 and apply at 345, to its left; right to left they
  // are at 10 and 125. Both follow contentWidth, so they keep to the edge of a widened window.
  const int retX = rtl ? 10 : contentWidth - (kCommandWidth + 10);
  RetFilterBt->move(retX, RetFilterBt->y());
  OKFilterBt->move(rtl ? retX + kCommandWidth + 15 : retX - (kCommandWidth + 15), OKFilterBt->y());

  FilterSizeTitle->setText(Tr("文件大小"));
  FilterTimeTitle->setText(Tr("修改时间"));
  const QString day = Tr("天");
  TimeButtons[0]->setTitle(Tr("任何时间"));
  for (int choice = 1; choice < kChoices; ++choice)
    TimeButtons[choice]->setTitle(FormatText(QString::fromLatin1(kTimeFormats[choice]), day));
  SizeButtons[0]->setTitle(Tr("任何大小"));
  OKFilterBt->setTitle(Tr("过滤"));
  OKFilterBt->setTextColor(Qt::white);
  RetFilterBt->setTitle(Tr("取消"));
  RetFilterBt->setTextColor(ColorHex("0789fa"));
  shown->UpdateWindowsBt(rtl ? 1 : 0);
}
