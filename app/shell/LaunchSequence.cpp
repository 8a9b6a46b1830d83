/*
 * Runs the start-up steps in a fixed order, passing over those left empty, and sends the usage
 * reports that are still owed. A report is owed until its acknowledgement is stored, so an
 * unacknowledged one goes out again on the next call.
 */
#include "LaunchSequence.h"

#include <QCoreApplication>
#include <QTimer>

#include "Configuration.h"

void RunLaunchSequence(const LaunchSteps& steps) {
  if (steps.installCrashUnit) steps.installCrashUnit();
  if (steps.load) steps.load();
  if (steps.registerServices) steps.registerServices();
  // Without an isSudoRun test the relaunch is skipped altogether.
  if (steps.isSudoRun && !steps.isSudoRun() && steps.rootRun) steps.rootRun();
  if (steps.upInstallation) steps.upInstallation();
  if (steps.upActive) steps.upActive();
  // Only queued here, so updateMenu below runs before the window exists.
  if (steps.createMainWindow) QTimer::singleShot(0, QCoreApplication::instance(), steps.createMainWindow);
  if (steps.updateMenu) steps.updateMenu();
}

void UpInstallation(Configuration& configuration, NSUserAnalysisInterface& analysis) {
  if (!configuration.isStatInstallation() && !configuration.International()) {
    // The callback holds a reference, so the configuration must still exist when the answer
    // arrives.
    analysis.AppInstalled([&configuration](bool acknowledged) {
      if (acknowledged) configuration.SaveStatInstallation();
    });
  }
  if (!configuration.isStatNewInstallation()) {
    analysis.AppUploadInstall([&configuration](bool acknowledged) {
      if (acknowledged) configuration.SaveStatNewInstallation();
    });
  }
}

void UpActive(Configuration& configuration, NSUserAnalysisInterface& analysis) {
  if (!configuration.isStatActive() && !configuration.International()) {
    analysis.AppActive([&configuration](bool acknowledged) {
      if (acknowledged) configuration.SaveStatActive();
    });
  }
  if (!configuration.isStatNewActive()) {
    analysis.AppUploadActivate([&configuration](bool acknowledged) {
      if (acknowledged) configuration.SaveStatNewActive();
    });
  }
}
