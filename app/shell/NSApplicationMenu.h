#pragma once

// The application menu: the language choice and the commands that belong to no window
// (settings, update check, privacy page, feedback, About, help pages, the log folder, quitting).
// Any window can show it in its menu bar; the menus stay owned here.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <memory>

#include "DesktopOpen.h"
#include "HandOff.h"
#include "LanguageChange.h"
#include "LanguageMenu.h"

class NSApplicationMenu {
 public:
  // `selectLanguage` changes the language (the delegate's SelectLanguage); `quit` is the quit request.
  NSApplicationMenu(std::function<void(LanguageId)> selectLanguage, std::function<void()> quit);
  ~NSApplicationMenu();

  // A menu bar showing the menus, for a window to carry.
  QMenuBar* CreateMenuBar(QWidget* parent);

  QMenu* AppMenu() const { return m_AppMenu.get(); }
  QMenu* WindowMenu() const { return m_WindowMenu.get(); }
  QMenu* HelpMenu() const { return m_HelpMenu.get(); }
  LanguageMenu& Languages() { return *m_Languages; }

  QAction* Set = nullptr;
  QAction* Language = nullptr;
  QAction* Update = nullptr;
  QAction* PrivacyAgreement = nullptr;
  QAction* Feedback = nullptr;
  QAction* AboutMenu = nullptr;
  QAction* OutApp = nullptr;
  QAction* EWindow = nullptr;
  QAction* Minimise = nullptr;
  QAction* EHelp = nullptr;
  QAction* UseHelp = nullptr;
  QAction* IntelSipHelp = nullptr;
  QAction* AppleSipHelp = nullptr;
  QAction* OpenLogs = nullptr;

  // Hands pages and the log folder to the desktop; an alert names them when it fails.
  DesktopOpener openUrl = OpenUrl;

  // Visibility by edition, the language tick and every title in the current language.
  void UpdateLanguage();

  void SetEvent();
  void UpdateEvent();
  void PrivacyAgreementEvent();
  void FeedbackEvent();
  void AboutEvent();
  void UseHelpEvent();
  void IntelSipHelpEvent();
  void AppleSipHelpEvent();
  void OpenLogsEvent();

 private:
  std::unique_ptr<QMenu> m_AppMenu;
  std::unique_ptr<QMenu> m_WindowMenu;
  std::unique_ptr<QMenu> m_HelpMenu;
  std::unique_ptr<LanguageMenu> m_Languages;
  std::function<void(LanguageId)> m_SelectLanguage;
  LanguageListeners::Token m_ListenerToken = 0;
};
