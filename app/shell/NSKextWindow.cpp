/*
 * Shows a card with a picture, four written steps and two buttons that explain how to grant disk
 * access. windowDidLoad creates the widgets and leaves the texts, the picture and the button
 * frames to UpdateLanguage, which can run again for another language. That method also mirrors the
 * card for right-to-left languages. One button closes the window, the other opens a SIP tutorial
 * for this Mac's processor.
 */
#include "NSKextWindow.h"

#include "ProcessWide.h"

#include "DesktopOpen.h"
#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "NSTools.h"
#include "NamedImage.h"
#include "ShellFont.h"
#include "ShellGeometry.h"
#include "WebPages.h"

namespace {

constexpr int kCardMargin = 10;
constexpr int kCardWidth = NSKextWindow::kContentWidth - 2 * kCardMargin;
constexpr int kCardHeight = NSKextWindow::kContentHeight - 2 * kCardMargin;
constexpr int kPictureSize = 200;
// The text column starts at 240, after the margin, the picture and a 20 px gap; its width leaves
// 20 px free at the right edge of the card.
constexpr int kTextX = 20 + kPictureSize + 20;
constexpr int kTextWidth = kCardWidth - kTextX - 20;

}  // namespace

QString KextAuthorizationImageName(LanguageId language) {
  // Indexed directly by the language id, with an unused entry at 0: id 4 gives
  // "KextAuthorization_kr", id 1 the bare name. The range check below must match the table's
  // length; ids outside it, such as 0 or 12, get the "_en" picture.
  static const char* const kSuffixes[] = {nullptr, "", "_tw", "_jp", "_kr", "_de", "_ru",
                                          "_ar",   "_pt", "_es", "_fr", "_id"};
  if (language >= 1 && language <= 11) return QStringLiteral("KextAuthorization") + kSuffixes[language];
  return QStringLiteral("KextAuthorization_en");
}

namespace {

ProcessWide<NSKextWindow> g_SharedNSKextWindow;

}  // namespace

NSKextWindow& NSKextWindow::shareInstance() {
  return g_SharedNSKextWindow.Get([] { return std::unique_ptr<NSKextWindow>(new NSKextWindow()); });
}

NSKextWindow* NSKextWindow::sharedIfCreated() { return g_SharedNSKextWindow.IfCreated(); }

void NSKextWindow::windowDidLoad() {
  ContentView = SetUpCardWindow(QSize(kContentWidth, kContentHeight), kCardMargin);

  TextTitle = CreateLabel(QRect(20, 18, kCardWidth - 40, 28), ContentView);
  TextTitle->setFont(SystemFontOfSize(17, true));
  InstructionsImage = new QLabel(ContentView);
  InstructionsImage->setGeometry(20, 62, kPictureSize, kPictureSize);
  InstructionsImage->setScaledContents(true);
  int top = 62;
  // Stores each label in its member through the pointer's address. The tops are 62, 112, 162 and
  // 212, with 4 px between the 46 px labels.
  for (QLabel** step : {&TextInstructions1, &TextInstructions2, &TextInstructions3, &TextInstructions4}) {
    *step = CreateLabel(QRect(kTextX, top, kTextWidth, 46), ContentView);
    (*step)->setFont(SystemFontOfSize(13));
    (*step)->setWordWrap(true);
    (*step)->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    top += 50;
  }
  // The buttons get no frame here, because their widths depend on titles that UpdateLanguage sets.
  OpenSetBt = new NSButton(ContentView);
  OpenSetBt->setFont(SystemFontOfSize(13));
  OpenSetBt->setBackgroundColor(ColorHex("0889fa"));
  OpenSetBt->setCornerRadius(4);
  connect(OpenSetBt, &QAbstractButton::clicked, this, &NSKextWindow::OpenSetBtEvent);
  OtheBt = new NSButton(ContentView);
  OtheBt->setFont(SystemFontOfSize(13));
  connect(OtheBt, &QAbstractButton::clicked, this, &NSKextWindow::OtheBtOtheBt);
  // Must stay last: UpdateLanguage uses all the widgets made above.
  UpdateLanguage();
}

void NSKextWindow::UpdateLanguage() {
  // A language change can come before the window is built; the widgets are still null then, and
  // the lines below do not check them.
  if (!isWindowLoaded() || TextTitle == nullptr) return;
  const NSLanguage& language = NSLanguage::shareInstance();
  QIcon picture = NamedImage(KextAuthorizationImageName(language.Language()));
  // One picture without words serves every language that has none of its own.
  if (picture.isNull()) picture = NamedImage("KextAuthorization_en");
  InstructionsImage->setPixmap(picture.pixmap(kPictureSize, kPictureSize));
  window()->setTitle(Tr("允许Talvio数据恢复获取您电脑磁盘访问权限"));
  TextTitle->setText(Tr("允许Talvio数据恢复获取您电脑磁盘访问权限"));
  TextInstructions1->setText(Tr("1、打开“系统偏好设置”->“安全性与隐私”->“通用”"));
  TextInstructions2->setText(Tr("2、“点按解锁按钮以进行更改”并且输入开机密码解锁设置"));
  TextInstructions3->setText(Tr("3、点击“允许”获取访问磁盘权限后进行扫描数据"));
  TextInstructions4->setText(Tr("4、重新启动Mac然后重试"));
  OpenSetBt->setTitle(Tr("前往设置"));
  OtheBt->setTitle(Tr("使用其他方式获取磁盘读取权限？"));
  OpenSetBt->setTextColor(Qt::white);
  OtheBt->setTextColor(Qt::red);

  // The button row follows the reading direction.
  const int openWidth = std::max(120, OpenSetBt->contentWidth() + 30);
  // The 60 px are the two side margins and a gap of 20 each. With the first button at 120 this one
  // gets at most kCardWidth - 180, and NSButton shortens a longer title in the middle. Both titles
  // must be set before they are measured.
  const int otherWidth = std::min(kCardWidth - 60 - openWidth, OtheBt->contentWidth() + 10);
  const bool rightToLeft = language.Direction() == 1;
  // The 16 counts from the bottom of the card, so with a height of 30 the button's top lies 46 px
  // above that edge.
  const QRect open = FrameFromBottomLeft(rightToLeft ? 20 : kCardWidth - 20 - openWidth, 16, openWidth, 30,
                                         kCardHeight);
  const QRect other = FrameFromBottomLeft(rightToLeft ? kCardWidth - 20 - otherWidth : 20, 16, otherWidth, 30,
                                          kCardHeight);
  OpenSetBt->setGeometry(open);
  OtheBt->setGeometry(other);
  // Mirrored, the text runs from 20 to kCardWidth - 240 and the picture starts at kCardWidth -
  // 220, which keeps the 20 px gap.
  InstructionsImage->move(rightToLeft ? kCardWidth - 20 - kPictureSize : 20, InstructionsImage->y());
  for (QLabel* step : {TextInstructions1, TextInstructions2, TextInstructions3, TextInstructions4}) {
    step->move(rightToLeft ? 20 : kTextX, step->y());
  }
  window()->UpdateWindowsBt(language.Direction());
}

void NSKextWindow::OpenSetBtEvent() { window()->close(); }

void NSKextWindow::OtheBtOtheBt() {
  // The processor of this Mac chooses between the Intel and the Apple tutorial, so the user is not
  // asked.
  OpenUrl(SipTutorialPage(NSLanguage::shareInstance().International() != 0, NSTools::shareInstance().AppleCPU()));
}
