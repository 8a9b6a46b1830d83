#pragma once

// The application's delegate: crash capture at launch, the launch steps of the shell, the quit
// request of the menu and the language change.

#include <functional>
#include <memory>
#include <string>

#include "CrashReporter.h"
#include "NSLanguage.h"
#include "ShellServices.h"

class AppDelegate {
 public:
  AppDelegate();

  // nullptr until the main window is created.
  std::shared_ptr<NSHomeWindowControllerInterface> HomeWindow;
  // Relabels the application menu (set by the menu's owner).
  std::function<void()> handlerUpdateMenu;

  // Crash capture, then the start-up work of NSTools, then the root test and relaunch.
  void RunShellLaunchSteps(const std::string& version);

  void InstallCrashUnit(const std::string& version);
  void handleCrashReport();

  // The quit menu item: the main window asks, or without one the process ends at once.
  void OutAppEvent();
  void SelectLanguage(LanguageId language);

  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
  void applicationWillTerminate() {}

 private:
  CrashReporter m_CrashReporter;
};

// Crash capture for this run with the given reporter; handles a pending record first.
void InstallCrashCapture(CrashReporter& reporter, const std::string& version, const std::string& logFolder,
                         const std::function<bool()>& international, ShellServices& services);
// Logs the pending record, keeps it as "<time>.crash" in the log folder, reports it and purges it.
void HandlePendingCrashReport(const CrashReporter& reporter, const std::string& logFolder,
                              const std::function<bool()>& international, ShellServices& services);
// The language change: the id becomes current, then the open small windows, the main window
// (when there is one) and the menu relabel themselves.
void ChangeLanguage(NSLanguage& language, LanguageId id, ShellServices& services,
                    NSHomeWindowControllerInterface* homeWindow, const std::function<void()>& updateMenu);
