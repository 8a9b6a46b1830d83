#pragma once

// What the shell calls in the main window and the online services. Those are built elsewhere
// and registered here at start-up; until one is registered, the shell skips the call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

// The main window's controller.
class NSHomeWindowControllerInterface {
 public:
  virtual ~NSHomeWindowControllerInterface() = default;
  virtual void showWindow() = 0;
  virtual QWidget* window() = 0;
  // Asks the user; on confirmation unloads the kernel extension and ends through NSTools::Exit.
  virtual void QuitApp() = 0;
  // The same end without asking (a signal asked for it): a running recovery is stopped with
  // nothing partial left, then the kernel extension is unloaded and NSTools::Exit runs.
  virtual void QuitWithoutAsking() = 0;
  // Relabels the main window in the current interface language.
  virtual void UpdateLanguage() = 0;
};

using BoolCompletion = std::function<void(bool)>;

// Statistics client (completions may run off the main thread).
class NSUserAnalysisInterface {
 public:
  virtual ~NSUserAnalysisInterface() = default;
  virtual void AppUploadInstall(BoolCompletion completion) = 0;
  virtual void AppUploadActivate(BoolCompletion completion) = 0;
  virtual void AppInstalled(BoolCompletion completion) = 0;
  virtual void AppActive(BoolCompletion completion) = 0;
  // An empty completion is not called.
  virtual void AppCrash(BoolCompletion completion) = 0;
  virtual void AppCrashFile(const std::string& fileName, const std::string& filePath, BoolCompletion handler) = 0;
};

// Usage and error reporter.
class UserActionAnalysisInterface {
 public:
  virtual ~UserActionAnalysisInterface() = default;
  virtual void EventAction(uint32_t event) = 0;
  virtual void ErrorAction(const std::string& text, bool asynch) = 0;
};

// The update-check window and the feedback window opened from the menus.
class SmallWindowInterface {
 public:
  virtual ~SmallWindowInterface() = default;
  virtual void Show(QWidget* sender) = 0;
  virtual bool isWindowLoaded() const = 0;
  virtual void UpdateLanguage() = 0;
};

struct ShellServices {
  std::shared_ptr<NSUserAnalysisInterface> userAnalysis;
  std::shared_ptr<UserActionAnalysisInterface> userActionAnalysis;
  std::shared_ptr<SmallWindowInterface> checkUpdateWindow;
  std::shared_ptr<SmallWindowInterface> feedbackWindow;
  // Unloads the kernel extension (set once its client exists).
  std::function<void()> unloadKext;

  // The process-wide registry (main thread).
  static ShellServices& shared();
};
