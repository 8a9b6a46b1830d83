#pragma once

// The launch sequence, in this exact order: crash capture, the start-up work of NSTools, the root
// test (and relaunch), the install and activity statistics, then, queued on the event loop so it
// runs after the sequence returns, the main window; last the menu texts.

#include <functional>

#include "ShellServices.h"

class Configuration;

struct LaunchSteps {
  std::function<void()> installCrashUnit;
  std::function<void()> load;
  // After `load`, which sets up the log file.
  std::function<void()> registerServices;
  std::function<bool()> isSudoRun;
  // Starts the privileged launcher and ends the process, or returns.
  std::function<void()> rootRun;
  std::function<void()> upInstallation;
  std::function<void()> upActive;
  // Runs from the event loop after the sequence.
  std::function<void()> createMainWindow;
  std::function<void()> updateMenu;
};

// Needs a running Qt application for the queued step.
void RunLaunchSequence(const LaunchSteps& steps);

// Install statistics: the domestic count while not yet acknowledged, and the install report of
// both editions while not yet acknowledged; a YES stores the acknowledgement.
void UpInstallation(Configuration& configuration, NSUserAnalysisInterface& analysis);
// Activity statistics, the same way, once per calendar day.
void UpActive(Configuration& configuration, NSUserAnalysisInterface& analysis);
