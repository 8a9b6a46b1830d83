#pragma once

// The application's delegate: crash capture at launch, the launch steps of the shell, the quit
// request of the menu and the language change.

#include <functional>
#include <memory>
#include <string>

#include "CrashReporter.h"
#include "NSLanguage.h"
#include "ShellServices.h"

class NSApplicationMenu;
class QMenuBar;
class QWidget;

class AppDelegate {
 public:
  AppDelegate();
  ~AppDelegate();

  // nullptr until the main window is created.
  std::shared_ptr<NSHomeWindowControllerInterface> HomeWindow;
  // Makes the main window's controller (set before launching).
  std::function<std::shared_ptr<NSHomeWindowControllerInterface>()> makeHomeWindow;
  // Registers the services and reads the interface language (set before launching); runs once the
  // log file is set up, so that what they log goes to the run's log.
  std::function<void()> registerServices;

  // The launch sequence: crash capture, start-up work, services, root test and relaunch,
  // statistics, the main window (queued) and the menu texts. Needs a running Qt application.
  void applicationDidFinishLaunching(const std::string& version);
  void UpInstallation();
  void UpActive();

  // The application menu, made on first use; a window shows it through a menu bar of its own.
  NSApplicationMenu& Menu();
  QMenuBar* CreateMenuBar(QWidget* parent);
  // Visibility, tick and titles of the application menu (and every other menu).
  void UpdateLanguage();

  void InstallCrashUnit(const std::string& version);
  void handleCrashReport();

  // The quit menu item: the main window asks, or without one the process ends at once.
  void OutAppEvent();
  // A signal's end of the run: the quit of a confirmed Quit, without a question.
  void QuitWithoutAsking();
  void SelectLanguage(LanguageId language);

  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
  void applicationWillTerminate() {}

 private:
  void CreateMainWindow();
  [[noreturn]] static void EndWithoutWindow();

  CrashReporter m_CrashReporter;
  std::unique_ptr<NSApplicationMenu> m_Menu;
};

// Crash capture for this run with the given reporter; handles a pending record first.
void InstallCrashCapture(CrashReporter& reporter, const std::string& version, const std::string& uploadFolder,
                         const std::function<bool()>& international, ShellServices& services);
// Logs the pending record with its text, reports it and purges it; the domestic edition uploads it
// from a file "<time>.crash" in the upload folder (the runtime folder's: nothing of a start goes
// onto a disk before it is read).
void HandlePendingCrashReport(const CrashReporter& reporter, const std::string& uploadFolder,
                              const std::function<bool()>& international, ShellServices& services);
// The language change: the id becomes current, then the loaded small windows, the main window
// (when there is one) and the menus relabel themselves.
void ChangeLanguage(NSLanguage& language, LanguageId id, ShellServices& services,
                    NSHomeWindowControllerInterface* homeWindow, const std::function<void()>& updateMenu);
