#pragma once

#include <functional>

// The clean-up of the one exit path, in its order. An empty step is skipped.
struct ExitSteps {
  std::function<void()> deleteVirtualDisk;
  std::function<void()> deletePreviewPath;
  std::function<void()> eventAction;
  std::function<void()> deletePreviewCachePath;
  std::function<void()> releaseSleepAssertion;
};

// Runs the steps, flushes every buffered output (the log file) and ends the process at once
// with status 0; the framework's termination sequence does not run.
[[noreturn]] void RunExitSteps(const ExitSteps& steps);
