/*
 * Keeps one byte range, lMinProgress to lMaxProgress, and shows it in the slider, the inputs and
 * the labels. Knob moves come in through SliderMoved and finished edits through
 * StartPointInputEvent or EndPointInputEvent; these write the fields first and then refresh the
 * controls. windowDidLoad builds the controls; UpdateLanguage places them for the writing
 * direction and resets the range. SetProgressMax has to supply the disk's size before knob
 * positions or a typed end can be turned into bytes.
 */
#include "NSScanRangeSetWindow.h"

#include "ProcessWide.h"

#include <QPointer>

#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "NSSmallWindow.h"
#include "ScanRange.h"
#include "SetupAlert.h"
#include "SetupLook.h"
#include "ShellFont.h"
#include "ShellGeometry.h"

namespace {

ProcessWide<NSScanRangeSetWindow> g_Shared;

constexpr int kCardMargin = 10;
constexpr int kCardWidth = NSScanRangeSetWindow::kContentWidth - 2 * kCardMargin;
// 250 - 55 - 10 = 185: the button row takes 55 at the bottom and the margin 10 at the top. The
// width is 680 - 20 = 660.
constexpr int kCardHeight = NSScanRangeSetWindow::kContentHeight - 55 - kCardMargin;
constexpr int kBoxWidth = 100;
constexpr int kLabelWidth = 140;

}  // namespace

NSScanRangeSetWindow& NSScanRangeSetWindow::shareInstance() {
  return g_Shared.Get([] { return std::unique_ptr<NSScanRangeSetWindow>(new NSScanRangeSetWindow()); });
}

// Looks the window up without building it, which shareInstance() would do.
NSScanRangeSetWindow* NSScanRangeSetWindow::sharedIfCreated() { return g_Shared.IfCreated(); }

void NSScanRangeSetWindow::windowDidLoad() {
  NSSmallWindow* shown = window();
  KeepLeftToRight(shown);
  ContentView = SetUpCardWindow(QSize(kContentWidth, kContentHeight), kCardMargin);
  // The card leaves room for the buttons below it.
  ContentView->setGeometry(FrameFromBottomLeft(kCardMargin, 55, kCardWidth, kCardHeight, kContentHeight));
  Preigress = new ZZSlider(ContentView);
  Preigress->setGeometry(FrameFromBottomLeft(20, 100, kCardWidth - 40, ZZSlider::kKnob, kCardHeight));
  // Both inputs are built alike at x 0 and get their sides in UpdateLanguage. Heights count from
  // the card's bottom edge: the box at 30, 32 high, lands at y 185 - 30 - 32 = 123.
  auto makeInput = [this](NSViewColor*& box, QLineEdit*& input, QLabel*& label) {
    box = new NSViewColor(ContentView);
    box->setBackgroundColor(ColorHex("eef3f7"));
    box->setCornerRadius(5);
    box->setGeometry(FrameFromBottomLeft(0, 30, kBoxWidth, 32, kCardHeight));
    input = new QLineEdit(box);
    input->setFrame(false);
    input->setGeometry(8, 4, kBoxWidth - 16, 24);
    input->setAlignment(Qt::AlignCenter);
    input->setStyleSheet(QStringLiteral("background: transparent"));
    label = CreateLabel(FrameFromBottomLeft(0, 36, kLabelWidth, 20, kCardHeight), ContentView);
    label->setFont(SystemFontOfSize(13));
  };
  makeInput(InputStartPointView, StartPointInput, StartPointText);
  makeInput(InputEndPointView, EndPointInput, EndPointText);
  // Qt sends editingFinished on Return and again when the input loses focus, so the handlers must
  // cope with two calls for one edit.
  connect(StartPointInput, &QLineEdit::editingFinished, this, [this] { StartPointInputEvent(); });
  connect(EndPointInput, &QLineEdit::editingFinished, this, [this] { EndPointInputEvent(); });

  QWidget* content = shown->contentView();
  CancelBt = CreateColor(QRect(), ColorHex("e3effc"), 5, content);
  OKBt = CreateColor(QRect(), ColorHex("0789fa"), 5, content);
  for (NSButton* button : {CancelBt, OKBt}) {
    button->setGeometry(FrameFromBottomLeft(0, 10, 100, 35, kContentHeight));
    button->setFont(SystemFontOfSize(14));
  }
  connect(CancelBt, &QAbstractButton::clicked, this, [this] { CancelBtEvent(); });
  connect(OKBt, &QAbstractButton::clicked, this, [this] { OKBtEvent(); });
  // Titles, text colours and horizontal places come from this call. It returns early unless
  // isWindowLoaded() is already true at this point.
  UpdateLanguage();
}

void NSScanRangeSetWindow::UpdateLanguage() {
  if (!isWindowLoaded()) return;
  NSSmallWindow* shown = window();
  shown->setTitle(Tr("扫描范围"));
  OKBt->setTitle(Tr("确定"));
  OKBt->setTextColor(Qt::white);
  CancelBt->setTitle(Tr("取消"));
  CancelBt->setTextColor(ColorHex("0789fa"));
  const bool rtl = IsRightToLeft();
  const int width = kContentWidth;
  // Left to right, Cancel sits at 680 - 110 = 570 and OK at 570 - 115 = 455; right to left, Cancel
  // is at 10 and OK at 10 + 100 + 15 = 125.
  const int cancelX = rtl ? 10 : width - (CancelBt->width() + 10);
  CancelBt->move(cancelX, CancelBt->y());
  OKBt->move(rtl ? cancelX + CancelBt->width() + 15 : cancelX - (CancelBt->width() + 15), OKBt->y());
  // 150 and 410 mirror each other on the 660 wide card: the second box ends at 510, which leaves
  // 150 beside it.
  InputStartPointView->move(rtl ? 410 : 150, InputStartPointView->y());
  InputEndPointView->move(rtl ? 150 : 410, InputEndPointView->y());
  const int cardWidth = ContentView->width();
  StartPointText->move(rtl ? cardWidth - StartPointText->width() : 0, StartPointText->y());
  EndPointText->move(rtl ? 0 : cardWidth - EndPointText->width(), EndPointText->y());
  StartPointText->setAlignment(StartAlignment(!rtl));
  EndPointText->setAlignment(StartAlignment(rtl));
  // A new language starts again from the whole disk.
  Preigress->Load(0, 100, 100, 0);
  lMinProgress = 0;
  lMaxProgress = lTotalMax;
  ShowStart();
  ShowEnd();
  shown->UpdateWindowsBt(rtl ? 1 : 0);
}

void NSScanRangeSetWindow::ShowStart() {
  // The label and the input are null until windowDidLoad has run.
  if (!isWindowLoaded()) return;
  StartPointText->setText(QStringLiteral("%1 MB").arg(ScanRange::MB(lMinProgress)));
  StartPointInput->setText(ScanRange::MB(lMinProgress));
}

void NSScanRangeSetWindow::ShowEnd() {
  if (!isWindowLoaded()) return;
  EndPointText->setText(QStringLiteral("%1 MB").arg(ScanRange::MB(lMaxProgress)));
  EndPointInput->setText(ScanRange::MB(lMaxProgress));
}

void NSScanRangeSetWindow::SetProgressMin(uint64_t start) {
  // A total of 0 means that no size is set, so the start is taken as given; with a total of 500, a
  // start of 800 becomes 500.
  lMinProgress = std::min(start, lTotalMax == 0 ? start : lTotalMax);
  window();
  ShowStart();
}

void NSScanRangeSetWindow::SetProgressMax(uint64_t total) {
  // Comes first because Preigress is used below without a check and is created in windowDidLoad.
  window();
  lTotalMax = total;
  lMaxProgress = total;
  lMinProgress = std::min(lMinProgress, total);
  ShowEnd();
  Preigress->Load(0, 100, 100, 0);
  // The callback is attached here, not where the slider is built, so that knob moves are converted
  // with a known total. The guarded pointer turns a late call into nothing.
  QPointer<NSScanRangeSetWindow> self(this);
  Preigress->block = [self](float left, float right) {
    if (!self.isNull()) self->SliderMoved(left, right);
  };
}

void NSScanRangeSetWindow::SliderMoved(float left, float right) {
  const ScanRange::Range range = ScanRange::RangeFromKnobs(left, right, lTotalMax, IsRightToLeft());
  lMinProgress = range.start;
  lMaxProgress = range.end;
  ShowStart();
  ShowEnd();
}

void NSScanRangeSetWindow::PlaceKnobs() {
  const ScanRange::Knobs knobs = ScanRange::KnobsForRange(lMinProgress, lMaxProgress, lTotalMax, IsRightToLeft());
  // Load takes the right knob before the left, so the whole disk is 100, 0.
  Preigress->Load(0, 100, knobs.right, knobs.left);
}

void NSScanRangeSetWindow::StartPointInputEvent() {
  // The alert takes the focus from the input, which fires this handler again; m_InAlert stops a
  // second alert. An unedited text is skipped, since it shows megabytes and reading it back could
  // shift the exact byte value.
  if (m_InAlert || !StartPointInput->isModified()) return;
  StartPointInput->setModified(false);
  const ScanRange::Typed typed = ScanRange::TypedStart(StartPointInput->text(), lMaxProgress);
  if (typed.outcome == ScanRange::Outcome::Refused) {
    m_InAlert = true;
    ShowSetupAlert({QStringLiteral("设置失败，范围大于最大范围"), {QStringLiteral("关闭")}, QMessageBox::Information, false},
                   window());
    m_InAlert = false;
  } else {
    lMinProgress = typed.bytes;
  }
  // After a refusal lMinProgress is unchanged, so this puts the last accepted value back into the
  // input.
  ShowStart();
  PlaceKnobs();
}

void NSScanRangeSetWindow::EndPointInputEvent() {
  if (m_InAlert || !EndPointInput->isModified()) return;
  EndPointInput->setModified(false);
  // The typed end is checked against the current start as well as the disk's size, while a typed
  // start is checked against the current end.
  const ScanRange::Typed typed = ScanRange::TypedEnd(EndPointInput->text(), lMinProgress, lTotalMax);
  if (typed.outcome == ScanRange::Outcome::Refused) {
    m_InAlert = true;
    ShowSetupAlert({QStringLiteral("设置失败，范围小于最小范围"), {QStringLiteral("关闭")}, QMessageBox::Information, false},
                   window());
    m_InAlert = false;
  } else {
    lMaxProgress = typed.bytes;
  }
  ShowEnd();
  PlaceKnobs();
}

void NSScanRangeSetWindow::OKBtEvent() {
  if (ScanRange::IsEmpty(lMinProgress, lMaxProgress)) {  // both knobs on one place
    // Keeps the input handlers quiet while the alert holds the focus.
    m_InAlert = true;
    ShowSetupAlert({QStringLiteral("设置失败，范围小于最小范围"), {QStringLiteral("关闭")}, QMessageBox::Information, false},
                   window());
    m_InAlert = false;
    return;
  }
  // The window closes before the report, so the handler already runs without it. An empty range
  // has returned above and leaves the window open.
  window()->close();
  if (handler) handler(lMinProgress, lMaxProgress);
}

void NSScanRangeSetWindow::CancelBtEvent() {
  window()->close();
  // Reports the whole disk, whatever the knobs show; the fields themselves keep their last values.
  if (handler) handler(0, lTotalMax);
}
