/*
 * Fills one shared window with a logo, a name, two grey lines and a link button, all children of a
 * white card. Loading creates the widgets once; ShowContent then writes the texts and places the
 * logo and name, and runs again on a language change. The language's International flag picks the
 * company line and the site, and its Direction picks which side the logo stands on.
 */
#include "NSWindowsAbout.h"

#include "ProcessWide.h"

#include <QApplication>
#include <cmath>

#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "TextMeasure.h"
#include "NamedImage.h"
#include "DesktopOpen.h"
#include "ShellFont.h"
#include "ShellGeometry.h"
#include "WebPages.h"

namespace {

constexpr int kCardMargin = 10;
constexpr int kCardWidth = NSWindowsAbout::kContentWidth - 2 * kCardMargin;
constexpr int kCardHeight = NSWindowsAbout::kContentHeight - 2 * kCardMargin;
constexpr int kLogoSize = 40;
constexpr float kNameFontSize = 18;
constexpr float kLineFontSize = 12;

// Comes out as #7e7e7e when ShowContent writes it into the style sheets.
QColor LineGrey() { return QColor::fromRgbF(0.4941788f, 0.4941788f, 0.4941788f); }

}  // namespace

namespace {

ProcessWide<NSWindowsAbout> g_SharedNSWindowsAbout;

}  // namespace

NSWindowsAbout& NSWindowsAbout::shareInstance() {
  return g_SharedNSWindowsAbout.Get([] { return std::unique_ptr<NSWindowsAbout>(new NSWindowsAbout()); });
}

NSWindowsAbout* NSWindowsAbout::sharedIfCreated() { return g_SharedNSWindowsAbout.IfCreated(); }

float NSWindowsAbout::widthForString(const QString& text, float fontSize) {
  return MyExtensions::WidthForString(text.toStdString(), fontSize, 360);
}

void NSWindowsAbout::windowDidLoad() {
  // This is the card, not the window's whole content, so the frames below are worked out against
  // the card's 340 by 200.
  ContentView = SetUpCardWindow(QSize(kContentWidth, kContentHeight), kCardMargin);

  Logo = new QLabel(ContentView);
  Logo->resize(kLogoSize, kLogoSize);
  Logo->setPixmap(NamedImage("AppIcon").pixmap(kLogoSize, kLogoSize));
  // The frame stays empty for now because it depends on the width of the name, which ShowContent
  // measures.
  AppName = CreateLabel(QRect(), ContentView);
  AppName->setFont(SystemFontOfSize(kNameFontSize));
  ShowVersion = CreateLabel(FrameFromBottomLeft(20, 88, kCardWidth - 40, 20, kCardHeight), ContentView);
  CompanyTitle = CreateLabel(FrameFromBottomLeft(20, 60, kCardWidth - 40, 20, kCardHeight), ContentView);
  for (QLabel* line : {ShowVersion, CompanyTitle}) {
    line->setFont(SystemFontOfSize(kLineFontSize));
    line->setAlignment(Qt::AlignCenter);
  }
  OfficialButton = new NSButton(ContentView);
  OfficialButton->setGeometry(FrameFromBottomLeft(20, 22, kCardWidth - 40, 24, kCardHeight));
  OfficialButton->setFont(SystemFontOfSize(kLineFontSize));
  connect(OfficialButton, &QAbstractButton::clicked, this, &NSWindowsAbout::OfficialButtonEvent);
  // Must come last: ShowContent writes to every widget made above.
  ShowContent();
}

void NSWindowsAbout::UpdateLanguage() {
  // Without this check a language change would build the window, since ShowContent calls window().
  if (isWindowLoaded()) ShowContent();
}

void NSWindowsAbout::ShowContent() {
  const NSLanguage& language = NSLanguage::shareInstance();
  const bool international = language.International() != 0;
  window()->setTitle(Tr("关于我们"));
  ShowVersion->setText(FormatText(Tr("ShowVersion"), QApplication::applicationVersion()));
  OfficialButton->setTitle(FormatText(Tr("Official"), OfficialSiteTitle(international)));
  CompanyTitle->setText(international ? QStringLiteral("© Mirendale Software. All rights reserved.")
                                      : QStringLiteral("米伦戴尔软件有限公司 版权所有"));

  const QString name = QApplication::applicationDisplayName();
  AppName->setText(name);
  // Rounded up with 5 pixels to spare, so the name is not cut at its edge.
  const int n = static_cast<int>(std::ceil(widthForString(name, kNameFontSize))) + 5;
  // Centres logo, gap of 10 and name as one group: a name measured at 95.2 gives n = 101 and x0 =
  // (340 - 151) / 2 = 94, so the logo starts at 94 and the name at 144.
  const int x0 = (kCardWidth - (kLogoSize + n + 10)) / 2;
  if (language.Direction() == 0) {
    Logo->setGeometry(FrameFromBottomLeft(x0, 120, kLogoSize, kLogoSize, kCardHeight));
    AppName->setGeometry(FrameFromBottomLeft(x0 + kLogoSize + 10, 130, n, 22, kCardHeight));
  } else {
    // Mirrored order within the same span: with those numbers the name starts at 94 and the logo
    // at 205.
    AppName->setGeometry(FrameFromBottomLeft(x0, 130, n, 22, kCardHeight));
    Logo->setGeometry(FrameFromBottomLeft(x0 + n + 10, 120, kLogoSize, kLogoSize, kCardHeight));
  }

  OfficialButton->setTextColor(ColorHex("0889fa"));
  const QString grey = QStringLiteral("color: %1").arg(LineGrey().name());
  ShowVersion->setStyleSheet(grey);
  CompanyTitle->setStyleSheet(grey);
  UpdateWindowsBt();
}

// The language is read at the click, so the page opened matches the current setting.
void NSWindowsAbout::OfficialButtonEvent() { OpenUrl(OfficialSite(NSLanguage::shareInstance().International() != 0)); }

void NSWindowsAbout::UpdateWindowsBt() { window()->UpdateWindowsBt(NSLanguage::shareInstance().Direction()); }
