/*
 * Builds a small card window with a text field, an optional contact field and two buttons, and
 * hands what was typed to the event reporter. windowDidLoad creates the widgets and then calls
 * UpdateLanguage, which supplies the texts and the button positions, so a change of language can
 * run the same code again. Submitting calls the reporter directly and picks the message from its
 * result. Messages go through the replaceable showMessage, which by default runs a modal alert.
 */
#include "NSWindowControllerFeedback.h"

#include "LocalizedText.h"
#include "NSAlert.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "ProcessWide.h"
#include "ShellFont.h"
#include "UserActionAnalysis.h"

namespace {

// The card is the content size less a margin on both sides: 480 - 20 = 460 wide and 360 - 20 = 340
// high. Positions of the widgets are relative to the card, not to the window.
constexpr int kCardMargin = 10;
constexpr int kCardWidth = NSWindowControllerFeedback::kContentWidth - 2 * kCardMargin;
constexpr int kCardHeight = NSWindowControllerFeedback::kContentHeight - 2 * kCardMargin;
constexpr int kInset = 20;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 32;

const char* kFieldStyle = "background: transparent; border: none;";

}  // namespace

NSWindowControllerFeedback& NSWindowControllerFeedback::shareInstance() {
  static ProcessWide<NSWindowControllerFeedback> shared;
  return shared.Get([] { return std::make_unique<NSWindowControllerFeedback>(UserActionAnalysis::shareInstance()); });
}

// The reporter is kept by reference, so it must outlive this controller.
NSWindowControllerFeedback::NSWindowControllerFeedback(UserActionAnalysis& reporter) : m_Reporter(reporter) {
  showMessage = [this](const QString& text) { ShowMessageInfo(text); };
}

void NSWindowControllerFeedback::windowDidLoad() {
  ContentView = SetUpCardWindow(QSize(kContentWidth, kContentHeight), kCardMargin);
  TitleText = CreateLabel(QRect(kInset, 16, kCardWidth - 2 * kInset, 44), ContentView);
  TitleText->setWordWrap(true);
  TitleText->setFont(SystemFontOfSize(14));

  ContentBackgroundView = CreateColorView("eef4f8", ContentView);
  ContentBackgroundView->setCornerRadius(4);
  ContentBackgroundView->setGeometry(kInset, 66, kCardWidth - 2 * kInset, 150);
  Content = new QPlainTextEdit(ContentBackgroundView);
  Content->setGeometry(ContentBackgroundView->rect().adjusted(4, 4, -4, -4));
  Content->setStyleSheet(kFieldStyle);
  Content->setFont(SystemFontOfSize(13));

  InputBackgroundView = CreateColorView("eef4f8", ContentView);
  InputBackgroundView->setCornerRadius(4);
  InputBackgroundView->setGeometry(kInset, 228, kCardWidth - 2 * kInset, 32);
  Contact = new QLineEdit(InputBackgroundView);
  Contact->setGeometry(InputBackgroundView->rect().adjusted(6, 2, -6, -2));
  Contact->setStyleSheet(kFieldStyle);
  Contact->setFont(SystemFontOfSize(13));

  // The buttons only get their size here; UpdateLanguage moves them, because their places depend
  // on the reading direction.
  SubmitButton = new NSButton(ContentView);
  SubmitButton->setBackgroundColor(ColorHex("0889fa"));
  CloesButton = new NSButton(ContentView);
  CloesButton->setBorder(1, ColorHex("0889fa"));
  for (NSButton* button : {SubmitButton, CloesButton}) {
    button->setCornerRadius(4);
    button->setFont(SystemFontOfSize(13));
    button->resize(kButtonWidth, kButtonHeight);
  }
  connect(SubmitButton, &QAbstractButton::clicked, this, &NSWindowControllerFeedback::SubmitButtonEvent);
  connect(CloesButton, &QAbstractButton::clicked, this, &NSWindowControllerFeedback::CloesButtonEvent);
  UpdateLanguage();
  Content->clear();
  Contact->clear();
}

// Before the window is loaded the widget pointers are still null, hence the early return;
// windowDidLoad calls this again once they exist.
void NSWindowControllerFeedback::UpdateLanguage() {
  if (!isWindowLoaded()) return;
  window()->setTitle(Tr("意见反馈"));
  TitleText->setText(Tr("您遇到什么问题？觉得我们哪里做得不够好？"));
  Content->setPlaceholderText(Tr("请输入您反馈问题"));
  Contact->setPlaceholderText(Tr("建议您留下联系方式，以便我们能帮您解决问题"));
  SubmitButton->setTitle(Tr("提交"));
  SubmitButton->setTextColor(Qt::white);
  CloesButton->setTitle(Tr("关闭"));
  CloesButton->setTextColor(ColorHex("0889fa"));
  const bool mirrored = NSLanguage::shareInstance().Direction() == 1;
  // Left to right, top is 340 - 20 - 32 = 288, Submit sits at 460 - 20 - 100 = 340 and Close at
  // 230. Mirrored, Submit is at 20 and Close at 130, so Submit stays on the outer side.
  const int top = kCardHeight - 20 - kButtonHeight;
  const int right = kCardWidth - kInset - kButtonWidth;
  SubmitButton->move(mirrored ? kInset : right, top);
  CloesButton->move(mirrored ? kInset + kButtonWidth + 10 : right - 10 - kButtonWidth, top);
  const Qt::Alignment side = mirrored ? Qt::AlignRight : Qt::AlignLeft;
  TitleText->setAlignment(side | Qt::AlignVCenter);
  Contact->setAlignment(side);
  window()->UpdateWindowsBt(NSLanguage::shareInstance().Direction());
}

// Only an entirely empty text is refused; spaces count as text, and the contact may be empty. On
// success the window closes before the message appears. On failure it stays open with both fields
// untouched, so the user can submit again.
void NSWindowControllerFeedback::SubmitButtonEvent() {
  const QString text = Content->toPlainText();
  if (text.isEmpty()) {
    showMessage(Tr("inputSuggest"));
    return;
  }
  if (m_Reporter.Feedback(text.toStdString(), Contact->text().toStdString())) {
    window()->close();
    showMessage(Tr("suggestOK"));
  } else {
    showMessage(Tr("suggestFail"));
  }
}

void NSWindowControllerFeedback::CloesButtonEvent() { window()->close(); }

void NSWindowControllerFeedback::ShowMessageInfo(const QString& text) {
  NSAlertContent content;
  content.informativeText = text;
  content.buttons = {Tr("关闭")};
  content.style = QMessageBox::Information;
  RunModal(MakeAlert(content, window()));
}
