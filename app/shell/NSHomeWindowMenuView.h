#pragma once

// The drop-down menu at the right end of the main window's navigation bar: help, settings, the
// log folder, the interface language, update check, privacy page, feedback and About.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <functional>
#include <memory>

#include "DesktopOpen.h"
#include "HandOff.h"
#include "LanguageChange.h"
#include "LanguageMenu.h"
#include "NSViewColor.h"

class NSHomeWindowMenuView : public QWidget {
  Q_OBJECT
 public:
  // The view ends at the right edge `x`, at `y`, with the bar's height.
  NSHomeWindowMenuView(float x, float y, float height, QWidget* parent = nullptr);
  ~NSHomeWindowMenuView() override;

  std::function<void()> handlerUpdateLanguage;
  // Hands pages and the log folder to the desktop; an alert names them when it fails.
  DesktopOpener openUrl = OpenUrl;

  NSViewColor* BackgroundView = nullptr;
  NSViewColor* Line = nullptr;
  QLabel* MenuIcon = nullptr;
  QToolButton* PopUpBt = nullptr;
  QMenu* MenuMain = nullptr;
  QAction* MenuItemTutorial = nullptr;
  QAction* MenuItemSet = nullptr;
  QAction* MenuItemOpenLog = nullptr;
  QAction* MenuItemLanguage = nullptr;
  QAction* MenuItemUpdate = nullptr;
  QAction* MenuItemPrivacy = nullptr;
  QAction* MenuItemFeedback = nullptr;
  QAction* MenuItemAbout = nullptr;

  LanguageMenu& MenuLanguage() { return *m_LanguageMenu; }

  // Applies a language and relabels everything.
  void SelectLanguage(LanguageId language);
  // Retitles the menus and relabels the loaded small windows.
  void UpdateLanguage();

  void MenuItemTutorialEvent();
  void MenuItemSetEvent();
  void MenuItemOpenLogEvent();
  void MenuItemUpdateEvent();
  void MenuItemPrivacyEvent();
  void MenuItemFeedbackEvent();
  void MenuItemAboutEvent();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LoadMenu();
  void RetitleMenus();
  void LayoutParts();
  void PickLanguage(LanguageId language);

  int m_Width;
  std::unique_ptr<LanguageMenu> m_LanguageMenu;
  LanguageListeners::Token m_ListenerToken = 0;
};
