/*
 * Shows a menu symbol with an invisible button on top that drops the menu down, and carries out
 * the menu's commands. A language picked here goes through PickLanguage to SelectLanguage, which
 * stores it, applies it to Qt, tells the owner and then relabels this view, the small windows and
 * the other language listeners. A change made elsewhere arrives through this view's own listener,
 * which just retitles and lays out. The titles and the layout are read from NSLanguage, so it must
 * hold the new language before either is refreshed.
 */
#include "NSHomeWindowMenuView.h"

#include "Configuration.h"
#include "DesktopOpen.h"
#include "NSColorExternal.h"
#include "LocalizedText.h"
#include "NSLanguage.h"
#include "NSSetWindow.h"
#include "NSTools.h"
#include "NSWindowsAbout.h"
#include "NamedImage.h"
#include "ShellServices.h"
#include "WebPages.h"

namespace {

constexpr int kIconSize = 30;
constexpr int kLineHeight = 25;

bool International() { return NSLanguage::shareInstance().International() != 0; }

}  // namespace

// x is the right edge: in the international edition 1000 gives a view from 940 to 1000. The width
// is fixed here and does not follow later changes.
NSHomeWindowMenuView::NSHomeWindowMenuView(float x, float y, float height, QWidget* parent)
    : QWidget(parent), m_Width(International() ? 60 : 50) {
  setGeometry(static_cast<int>(x) - m_Width, static_cast<int>(y), m_Width, static_cast<int>(height));
  BackgroundView = new NSViewColor(this);
  BackgroundView->setBackgroundColor(ColorHex("eef3f7"));
  BackgroundView->setGeometry(0, 0, m_Width, static_cast<int>(height));
  Line = new NSViewColor(this);
  Line->setBackgroundColor(QColor(210, 210, 210));
  Line->setGeometry(5, 0, 1, kLineHeight);
  // The symbol is made in both editions: it is what the user clicks to drop the menu down.
  MenuIcon = new QLabel(this);
  MenuIcon->setPixmap(NamedImage("HomeMenuBt").pixmap(kIconSize, kIconSize));
  MenuIcon->resize(kIconSize, kIconSize);
  // Needs the three parts above, because it ends in a full UpdateLanguage that lays them out. The
  // listener is not registered yet, so the token passed on during this call is still 0.
  LoadMenu();
  // Does not call UpdateLanguage, which would notify the other listeners again from inside a
  // notification.
  m_ListenerToken = LanguageListeners::shared().Add([this] {
    RetitleMenus();
    LayoutParts();
  });
  LayoutParts();
}

// The listener holds a bare this and must not outlive the view.
NSHomeWindowMenuView::~NSHomeWindowMenuView() { LanguageListeners::shared().Remove(m_ListenerToken); }

void NSHomeWindowMenuView::LoadMenu() {
  MenuMain = new QMenu(this);
  MenuMain->setObjectName("MainMenu");
  MenuMain->setTitle("MainMenu");
  StyleMenu(MenuMain);
  // Items start without text, which RetitleMenus fills in. A null action leaves the item
  // unconnected, as for the language entry, which opens a submenu instead.
  auto add = [this](const char* image, void (NSHomeWindowMenuView::*action)()) {
    QAction* item = MenuMain->addAction(NamedImage(image), QString());
    if (action != nullptr) connect(item, &QAction::triggered, this, action);
    return item;
  };
  MenuItemTutorial = add("Menu_Tutorial", &NSHomeWindowMenuView::MenuItemTutorialEvent);
  MenuItemSet = add("Menu_Set", &NSHomeWindowMenuView::MenuItemSetEvent);
  MenuItemOpenLog = add("Menu_OpenLog", &NSHomeWindowMenuView::MenuItemOpenLogEvent);
  MenuItemLanguage = add("Menu_Language", nullptr);
  m_LanguageMenu = std::make_unique<LanguageMenu>(MenuMain, [this](LanguageId id) { PickLanguage(id); });
  m_LanguageMenu->menu()->setTitle(Tr("语言"));
  MenuItemLanguage->setMenu(m_LanguageMenu->menu());
  // Set once, when the menu is built; RetitleMenus does not touch the visibility.
  MenuItemLanguage->setVisible(Configuration::shareInstance().International());
  MenuMain->addSeparator();
  MenuItemUpdate = add("Menu_Update", &NSHomeWindowMenuView::MenuItemUpdateEvent);
  MenuItemPrivacy = add("Menu_Privacy", &NSHomeWindowMenuView::MenuItemPrivacyEvent);
  MenuItemFeedback = add("Menu_Feedback", &NSHomeWindowMenuView::MenuItemFeedbackEvent);
  MenuMain->addSeparator();
  MenuItemAbout = add("Menu_About", &NSHomeWindowMenuView::MenuItemAboutEvent);

  // Above the other parts, so a click on the symbol reaches it.
  PopUpBt = new QToolButton(this);
  PopUpBt->setObjectName("PopUpBt");
  PopUpBt->setMenu(MenuMain);
  // A press opens the menu at once, without a delay or a click action of the button's own.
  PopUpBt->setPopupMode(QToolButton::InstantPopup);
  PopUpBt->setCursor(Qt::PointingHandCursor);
  // The button stays invisible, with Qt's menu arrow removed, so the symbol beneath it shows
  // through.
  PopUpBt->setStyleSheet("QToolButton { border: none; background: transparent; }"
                         "QToolButton::menu-indicator { image: none; width: 0; }");
  PopUpBt->resize(kIconSize, kIconSize);
  RetitleMenus();
  // Ticks the current language and applies it once more.
  SelectLanguage(NSLanguage::shareInstance().Language());
}

// Picking the current language again skips the whole relabelling and just sets the tick.
void NSHomeWindowMenuView::PickLanguage(LanguageId language) {
  if (NSLanguage::shareInstance().Language() != language) SelectLanguage(language);
  else m_LanguageMenu->Tick(language);
}

void NSHomeWindowMenuView::SelectLanguage(LanguageId language) {
  NSLanguage& current = NSLanguage::shareInstance();
  // Comes first, because the steps after it read the language from this shared object.
  current.setLanguage(language);
  ApplyLanguageToQt(current);
  // Ticks what NSLanguage now reports rather than the argument, so the tick agrees with the stored
  // state.
  m_LanguageMenu->Tick(current.Language());
  // Still empty while the constructor runs, as the owner can set it only afterwards.
  if (handlerUpdateLanguage) handlerUpdateLanguage();
  UpdateLanguage();
}

void NSHomeWindowMenuView::UpdateLanguage() {
  RetitleMenus();
  RelabelOpenSmallWindows(ShellServices::shared());
  // The application menu relabels too, whichever menu changed the language.
  LanguageListeners::shared().RelabelOthers(m_ListenerToken);
  LayoutParts();
}

void NSHomeWindowMenuView::RetitleMenus() {
  // A new menu item needs a row here, or it stays without text. All these actions must exist
  // before the first call.
  const std::pair<QAction*, const char*> titles[] = {
      {MenuItemTutorial, TrKey("使用帮助")}, {MenuItemSet, TrKey("高级设置")},     {MenuItemOpenLog, TrKey("打开日志")},
      {MenuItemLanguage, TrKey("语言")},     {MenuItemUpdate, TrKey("检查更新")},  {MenuItemPrivacy, TrKey("隐私协议")},
      {MenuItemFeedback, TrKey("意见反馈")}, {MenuItemAbout, TrKey("关于我们")}};
  for (const auto& [item, key] : titles) item->setText(Tr(key));
  m_LanguageMenu->Retitle(Tr("跟随系统"));
  m_LanguageMenu->Tick(NSLanguage::shareInstance().Language());
  MenuMain->setLayoutDirection(NSLanguage::shareInstance().Direction() == 1 ? Qt::RightToLeft : Qt::LeftToRight);
  m_LanguageMenu->menu()->setLayoutDirection(MenuMain->layoutDirection());
}

// Right to left puts the symbol at 5 and the line at 5 + 30 + 10 = 45. Otherwise the line is at 5
// and the symbol is centred: at 15 in a 60 px view, at 10 in a 50 px one.
void NSHomeWindowMenuView::LayoutParts() {
  const int h = height();
  if (NSLanguage::shareInstance().Direction() == 1) {
    MenuIcon->move(5, (h - MenuIcon->height()) / 2);
    Line->move(MenuIcon->x() + MenuIcon->width() + 10, (h - Line->height()) / 2);
  } else {
    Line->move(5, (h - Line->height()) / 2);
    MenuIcon->move((width() - MenuIcon->width()) / 2, (h - MenuIcon->height()) / 2);
  }
  BackgroundView->setGeometry(0, 0, width(), h);
  // Runs after the symbol has been placed, so that the button covers it exactly.
  PopUpBt->move(MenuIcon->pos());
  PopUpBt->raise();
}

// Qt holds back the resize event of a hidden widget until it is shown, so the setGeometry in the
// constructor does not lead here before the parts exist.
void NSHomeWindowMenuView::resizeEvent(QResizeEvent*) { LayoutParts(); }

void NSHomeWindowMenuView::MenuItemTutorialEvent() { OpenUrlOrTell(openUrl, HelpPage(International()), window()); }

void NSHomeWindowMenuView::MenuItemSetEvent() { NSSetWindow::shareInstance().showWindow(window()); }

// Does nothing when there is no folder to open.
void NSHomeWindowMenuView::MenuItemOpenLogEvent() {
  if (const auto folder = NSTools::shareInstance().LogFolderToOpen())
    OpenFileOrTell(openUrl, QString::fromStdString(*folder), window());
}

void NSHomeWindowMenuView::MenuItemUpdateEvent() {
  if (const auto& update = ShellServices::shared().checkUpdateWindow) update->Show(this);
}

void NSHomeWindowMenuView::MenuItemPrivacyEvent() { OpenUrlOrTell(openUrl, PrivacyPage(International()), window()); }

// Outside the international edition this needs a feedback window to be set; without one the
// command does nothing.
void NSHomeWindowMenuView::MenuItemFeedbackEvent() {
  if (International()) {
    OpenUrlOrTell(openUrl, QUrl(Tr("ServiceURL")), window());
  } else if (const auto& feedback = ShellServices::shared().feedbackWindow) {
    feedback->Show(this);
  }
}

void NSHomeWindowMenuView::MenuItemAboutEvent() { NSWindowsAbout::shareInstance().Show(this); }
