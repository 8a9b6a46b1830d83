#pragma once

// Stands in for the main window until the set-up screens exist: a plain window with the
// application menu and the navigation bar (home menu and header bar), so the shell can be used.
// Replace it by the real main window controller in main.cpp.

#include <QMainWindow>
#include <functional>
#include <memory>

#include "ShellServices.h"

class NSHomeWindowMenuView;
class NSHeadView;
class QMenuBar;

class PlaceholderHomeWindow : public NSHomeWindowControllerInterface {
 public:
  // `menuBar` makes the application menu's bar for the window.
  explicit PlaceholderHomeWindow(const std::function<QMenuBar*(QWidget*)>& menuBar);
  ~PlaceholderHomeWindow() override;

  void showWindow() override;
  QWidget* window() override { return m_Window.get(); }
  void QuitApp() override;
  void UpdateLanguage() override;

 private:
  QWidget* NavView();

  std::unique_ptr<QMainWindow> m_Window;
  QWidget* m_NavView = nullptr;
  NSHomeWindowMenuView* m_HomeMenu = nullptr;
  NSHeadView* m_HeadView = nullptr;
};
