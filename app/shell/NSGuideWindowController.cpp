/*
 * Builds a window with a title and two cards, each with a heading, a description and a button. The
 * computer button runs the owner's handler and closes the window; the phone button opens a web
 * page and leaves the window and the handler alone.
 */
#include "NSGuideWindowController.h"

#include <QTimer>

#include "DesktopOpen.h"
#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "NSViewColor.h"
#include "ShellFont.h"
#include "WebPages.h"

void NSGuideWindowController::windowDidLoad() {
  NSSmallWindow* shown = window();
  shown->windowButtons()->minitButton->hide();
  shown->windowButtons()->zoomButton->hide();
  shown->setContentSize(QSize(560, 260));
  const NSLanguage& language = NSLanguage::shareInstance();

  TextTitle = CreateLabel(QRect(20, 14, 520, 30), shown->contentView());
  TextTitle->setFont(SystemFontOfSize(18, true));
  TextTitle->setAlignment(Qt::AlignCenter);
  TextTitle->setText(Tr("请选择要恢复的设备类型"));
  struct Choice {
    QLabel** heading;
    QLabel** description;
    NSButton** button;
    const char* headingKey;
    const char* descriptionKey;
    int x;
  };
  // Each row holds the addresses of the member pointers, so the loop below fills the public
  // fields. The cards span 20 to 270 and 290 to 540, which leaves 20 px between them and at both
  // edges of the 560 px content.
  const Choice choices[] = {{&TextPCTitle, &TextPCTitle2, &RecoveryPCBt, TrKey("选择电脑数据恢复"),
                             TrKey("恢复硬盘、U盘、存储卡、分区丢失、格式化恢复等数据丢失。"), 20},
                            {&TextiPhoneTitle, &TextiPhoneTitle2, &RecoveryiPhoneBt, TrKey("选择手机数据恢复"),
                             TrKey("手机的照片、视频、通讯录、短信、通话记录、微信等的恢复。"), 290}};
  for (const Choice& choice : choices) {
    // The labels and the button are children of the card, so their frames count from the card's
    // corner.
    auto* card = new NSViewColor(shown->contentView());
    card->setBackgroundColor(Qt::white);
    card->setCornerRadius(5);
    card->setGeometry(choice.x, 60, 250, 180);
    YinyingNSView(card, QColor(0, 0, 0, 26));
    *choice.heading = CreateLabel(QRect(15, 15, 220, 26), card);
    (*choice.heading)->setFont(SystemFontOfSize(15, true));
    (*choice.heading)->setText(Tr(choice.headingKey));
    *choice.description = CreateLabel(QRect(15, 43, 220, 84), card);
    (*choice.description)->setFont(SystemFontOfSize(13));
    (*choice.description)->setWordWrap(true);
    (*choice.description)->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    (*choice.description)->setText(Tr(choice.descriptionKey));
    *choice.button = CreateColor(QRect(15, 130, 220, 32), ColorHex("0889fa"), 4, card);
    (*choice.button)->setTitle(Tr(choice.headingKey));
    (*choice.button)->setTextColor(Qt::white);
  }
  // Connected after the loop, since both button pointers are null until it has run.
  connect(RecoveryPCBt, &QAbstractButton::clicked, this, &NSGuideWindowController::RecoveryPCBtEvent);
  connect(RecoveryiPhoneBt, &QAbstractButton::clicked, this, &NSGuideWindowController::RecoveryiPhoneBtEvent);
  shown->UpdateWindowsBt(language.Direction());
}

void NSGuideWindowController::RecoveryPCBtEvent() {
  if (handlerComplete) handlerComplete();
  // The close is queued, so the click is fully handled first. The window is the timer's context:
  // if it is deleted earlier, the call is dropped.
  QTimer::singleShot(0, window(), &QWidget::close);
}

void NSGuideWindowController::RecoveryiPhoneBtEvent() {
  OpenUrl(PhoneRecoveryPage(NSLanguage::shareInstance().International() != 0));
}
