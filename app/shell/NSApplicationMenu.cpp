/*
 * Builds the application, window and help menus once, as actions without text, and runs the
 * command behind each. UpdateLanguage supplies the action texts, the reading direction and the
 * edition's choice of entries; it is registered with LanguageListeners so that a language change
 * made elsewhere reaches these menus. The event methods are thin: they pass on the window that is
 * active at that moment, as the one a new window or an alert belongs to. Pages and the log folder
 * go through openUrl, which can be replaced.
 */
#include "NSApplicationMenu.h"

#include <QApplication>

#include "Configuration.h"
#include "DesktopOpen.h"
#include "LocalizedText.h"
#include "NSLanguage.h"
#include "NSSetWindow.h"
#include "NSTools.h"
#include "NSWindowsAbout.h"
#include "ShellServices.h"
#include "WebPages.h"

namespace {

// Decides which set of pages the commands open; the visibility of the entries in UpdateLanguage
// follows Configuration instead.
bool International() { return NSLanguage::shareInstance().International() != 0; }

}  // namespace

// Both functions must be set, as they are called without a check when an entry is picked.
NSApplicationMenu::NSApplicationMenu(std::function<void(LanguageId)> selectLanguage, std::function<void()> quit)
    : m_AppMenu(std::make_unique<QMenu>()),
      m_WindowMenu(std::make_unique<QMenu>()),
      m_HelpMenu(std::make_unique<QMenu>()),
      m_SelectLanguage(std::move(selectLanguage)) {
  for (QMenu* menu : {m_AppMenu.get(), m_WindowMenu.get(), m_HelpMenu.get()}) StyleMenu(menu);
  m_AppMenu->setTitle(QApplication::applicationDisplayName());
  QMenu* app = m_AppMenu.get();
  AboutMenu = app->addAction(QString(), [this] { AboutEvent(); });
  app->addSeparator();
  Set = app->addAction(QString(), [this] { SetEvent(); });
  Set->setShortcut(QKeySequence::Preferences);
  m_Languages = std::make_unique<LanguageMenu>(app, [this](LanguageId id) {
    // Choosing the current language changes nothing.
    if (NSLanguage::shareInstance().Language() != id) m_SelectLanguage(id);
    else m_Languages->Tick(id);
  });
  Language = app->addMenu(m_Languages->menu());
  Update = app->addAction(QString(), [this] { UpdateEvent(); });
  PrivacyAgreement = app->addAction(QString(), [this] { PrivacyAgreementEvent(); });
  Feedback = app->addAction(QString(), [this] { FeedbackEvent(); });
  app->addSeparator();
  OpenLogs = app->addAction(QString(), [this] { OpenLogsEvent(); });
  app->addSeparator();
  // The handler moves into the action, so the parameter is empty from here on.
  OutApp = app->addAction(QString(), [quit = std::move(quit)] { quit(); });
  // Ctrl+Q whatever the platform's theme calls its quit key (some know none), and from every window
  // of the application, not only from the one holding the bar.
  OutApp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  OutApp->setShortcutContext(Qt::ApplicationShortcut);

  // menuAction() gives the entry that stands for the menu in a bar; the menu owns it.
  EWindow = m_WindowMenu->menuAction();
  // With no active window of the application, activeWindow() is null and nothing is minimised.
  Minimise = m_WindowMenu->addAction(QString(), [] {
    if (QWidget* active = QApplication::activeWindow()) active->showMinimized();
  });
  Minimise->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));

  EHelp = m_HelpMenu->menuAction();
  UseHelp = m_HelpMenu->addAction(QString(), [this] { UseHelpEvent(); });
  UseHelp->setShortcut(QKeySequence::HelpContents);
  IntelSipHelp = m_HelpMenu->addAction(QString(), [this] { IntelSipHelpEvent(); });
  AppleSipHelp = m_HelpMenu->addAction(QString(), [this] { AppleSipHelpEvent(); });

  // Registered last, because UpdateLanguage uses the actions and m_Languages without checking
  // them.
  m_ListenerToken = LanguageListeners::shared().Add([this] { UpdateLanguage(); });
}

// The listener holds a bare this, so it has to go before the members it uses are destroyed.
NSApplicationMenu::~NSApplicationMenu() { LanguageListeners::shared().Remove(m_ListenerToken); }

QMenuBar* NSApplicationMenu::CreateMenuBar(QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  bar->setStyleSheet("QMenuBar { background: #eef3f7; border-bottom: 1px solid #dde4ea; }"
                     "QMenuBar::item { padding: 4px 10px; background: transparent; color: #333; }"
                     "QMenuBar::item:selected { background: #dceafb; color: #0889fa; border-radius: 4px; }");
  // addMenu does not take ownership: the parent deletes the bar, while the three menus stay with
  // this object and can hang in several bars at once.
  bar->addMenu(m_AppMenu.get());
  bar->addMenu(m_WindowMenu.get());
  bar->addMenu(m_HelpMenu.get());
  return bar;
}

void NSApplicationMenu::UpdateLanguage() {
  // The two groups of entries exclude each other: the international edition shows the language
  // menu, the other one the two SIP tutorials.
  const bool international = Configuration::shareInstance().International();
  Language->setVisible(international);
  IntelSipHelp->setVisible(!international);
  AppleSipHelp->setVisible(!international);
  m_Languages->Tick(NSLanguage::shareInstance().Language());

  m_HelpMenu->setTitle(Tr("HelpBt"));
  m_WindowMenu->setTitle(Tr("Window"));
  Minimise->setText(Tr("最小化"));
  Set->setText(Tr("高级设置"));
  Language->setText(Tr("语言"));
  m_Languages->Retitle(Tr("跟随系统"));
  Update->setText(Tr("检查更新"));
  PrivacyAgreement->setText(Tr("隐私协议"));
  Feedback->setText(Tr("意见反馈"));
  AboutMenu->setText(Tr("关于我们"));
  UseHelp->setText(Tr("使用帮助"));
  IntelSipHelp->setText(Tr("Intel 芯片关闭 SIP 教程"));
  AppleSipHelp->setText(Tr("Apple 芯片关闭 SIP 教程"));
  OpenLogs->setText(Tr("打开日志"));
  OutApp->setText(Tr("OutApp"));
  // Direction 1 means right to left; any other value counts as left to right.
  const Qt::LayoutDirection direction =
      NSLanguage::shareInstance().Direction() == 1 ? Qt::RightToLeft : Qt::LeftToRight;
  // The language submenu is listed too, since a popup does not take over the direction of the menu
  // it opens from.
  for (QMenu* menu : {m_AppMenu.get(), m_WindowMenu.get(), m_HelpMenu.get(), m_Languages->menu()}) {
    menu->setLayoutDirection(direction);
  }
}

void NSApplicationMenu::SetEvent() { NSSetWindow::shareInstance().showWindow(QApplication::activeWindow()); }

// checkUpdateWindow may be unset, and the command then does nothing.
void NSApplicationMenu::UpdateEvent() {
  if (const auto& update = ShellServices::shared().checkUpdateWindow) update->Show(QApplication::activeWindow());
}

void NSApplicationMenu::PrivacyAgreementEvent() {
  OpenUrlOrTell(openUrl, PrivacyPage(International()), QApplication::activeWindow());
}

// The international edition opens the address that the translations hold under ServiceURL; the
// other one shows the feedback window, or does nothing when none is set.
void NSApplicationMenu::FeedbackEvent() {
  if (International()) {
    OpenUrlOrTell(openUrl, QUrl(Tr("ServiceURL")), QApplication::activeWindow());
  } else if (const auto& feedback = ShellServices::shared().feedbackWindow) {
    feedback->Show(QApplication::activeWindow());
  }
}

void NSApplicationMenu::AboutEvent() { NSWindowsAbout::shareInstance().Show(QApplication::activeWindow()); }

void NSApplicationMenu::UseHelpEvent() { OpenUrlOrTell(openUrl, HelpPage(International()), QApplication::activeWindow()); }

// The second argument of SipTutorialPage tells the chips apart: false for Intel here, true in
// AppleSipHelpEvent.
void NSApplicationMenu::IntelSipHelpEvent() {
  OpenUrlOrTell(openUrl, SipTutorialPage(International(), false), QApplication::activeWindow());
}

void NSApplicationMenu::AppleSipHelpEvent() {
  OpenUrlOrTell(openUrl, SipTutorialPage(International(), true), QApplication::activeWindow());
}

// Without a folder there is nothing to open and no alert comes from here. The path is decoded as
// UTF-8.
void NSApplicationMenu::OpenLogsEvent() {
  if (const auto folder = NSTools::shareInstance().LogFolderToOpen())
    OpenFileOrTell(openUrl, QString::fromStdString(*folder), QApplication::activeWindow());
}
