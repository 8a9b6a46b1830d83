/*
 * Holds one button that opens a service or help page. UpdateLanguage sets the title and widens the
 * button to fit, then LayoutButton picks the image side and centres it vertically, as it also does
 * on each resize.
 */
#include "NSHeadView.h"

#include "DesktopOpen.h"
#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "NamedImage.h"
#include "ShellFont.h"
#include "WebPages.h"

NSHeadView::NSHeadView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setGeometry(frame);
  ServiceBt = CreateImage(QRect(5, (frame.height() - 35) / 2, 80, 35), NamedImage("ServiceBt"), this);
  // Replaces the 24 px icon size that CreateImage has set.
  ServiceBt->setIconSize(QSize(20, 20));
  ServiceBt->setAlignment(NSButton::AlignLeft);
  ServiceBt->setFont(SystemFontOfSize(13));
  connect(ServiceBt, &QAbstractButton::clicked, this, &NSHeadView::ServiceBtEvent);
  UpdateLanguage();
}

void NSHeadView::ServiceBtEvent() {
  const NSLanguage& language = NSLanguage::shareInstance();
  // The international edition takes the address from the translations, so it can differ by
  // language.
  OpenUrlOrTell(openUrl, language.International() != 0 ? QUrl(Tr("ServiceURL")) : HelpPage(false), window());
}

void NSHeadView::UpdateLanguage() {
  ServiceBt->setTitle(QStringLiteral(" %1").arg(Tr("客服")));
  ServiceBt->setTextColor(ColorHex("6aa1d4"));
  // Wide enough for the image and the whole title.
  ServiceBt->resize(std::max(80, ServiceBt->contentWidth() + 4), ServiceBt->height());
  LayoutButton();
}

void NSHeadView::resizeEvent(QResizeEvent*) { LayoutButton(); }

void NSHeadView::LayoutButton() {
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  ServiceBt->setImagePosition(rightToLeft ? NSButton::ImageRight : NSButton::ImageLeft);
  // The left position stays as it is; a height of 65 puts a 35 px button at 15.
  ServiceBt->move(ServiceBt->x(), (height() - ServiceBt->height()) / 2);
}
