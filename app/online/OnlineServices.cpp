/*
 * Fills the shell's table of services with the online objects of the process. The analysis object
 * and the two windows are handed out as shared pointers that own nothing, while the event reporter
 * is wrapped in an adapter that sets the sender's identity before each report.
 */
#include "OnlineServices.h"

#include <QCoreApplication>

#include "Configuration.h"
#include "NSTools.h"
#include "NSUserAnalysis.h"
#include "NSWindowControllerCheckUpdateApp.h"
#include "NSWindowControllerNewFeedback.h"
#include "OnlineSettings.h"
#include "ShellServices.h"
#include "UserActionAnalysis.h"

namespace {

// Declared ahead because the adapter below calls it, while its definition follows later.
void ConfigureReporter(UserActionAnalysis& reporter);

// The shell's view of the reporter: it passes the waiting flag as a number and reads no results.
// The sender's identity is set at every report, so what the start-up probes found counts.
class ReporterForShell : public UserActionAnalysisInterface {
 public:
  explicit ReporterForShell(UserActionAnalysis& reporter) : m_Reporter(reporter) {}
  void EventAction(uint32_t asynch) override { Configured().EventAction(asynch != 0); }
  void ErrorAction(const std::string& text, bool asynch) override { Configured().ErrorAction(text, asynch); }

 private:
  // Every report goes through here, so a value that changes after registration, such as the
  // partner or machine code, is in the next report.
  UserActionAnalysis& Configured() {
    ConfigureReporter(m_Reporter);
    return m_Reporter;
  }

  UserActionAnalysis& m_Reporter;
};

// Process-wide objects handed out without ownership.
template <typename T>
std::shared_ptr<T> Unowned(T& object) {
  // The empty deleter keeps the last shared pointer from destroying an object it does not own. The
  // object therefore has to outlive every copy of the pointer.
  return std::shared_ptr<T>(&object, [](T*) {});
}

void ConfigureReporter(UserActionAnalysis& reporter) {
  const OnlineSettings& settings = OnlineSettings::shared();
  const Configuration& configuration = Configuration::shareInstance();
  reporter.SetDomainName(settings.EventServer);
  reporter.SetAppId(settings.EventAppId);
  reporter.SetOSBit(64);
  reporter.SetChannelCode(configuration.Partner());
  reporter.SetVersion(QCoreApplication::applicationVersion().toStdString());
  reporter.SetMachineCode(configuration.MachineCode());
  // When the system version cannot be determined, the value is just "Mac".
  reporter.SetOS("Mac" + NSTools::shareInstance().SysVersion().value_or(""));
}

}  // namespace

// Asking for the shared instances creates the window controllers, and the feedback form takes its
// server and secret at that point, so the online settings must be in place before this call.
void RegisterOnlineServices(ShellServices& services) {
  services.userAnalysis = Unowned<NSUserAnalysisInterface>(NSUserAnalysis::shareInstance());
  services.userActionAnalysis = std::make_shared<ReporterForShell>(UserActionAnalysis::shareInstance());
  services.checkUpdateWindow = Unowned<SmallWindowInterface>(NSWindowControllerCheckUpdateApp::shareInstance());
  services.feedbackWindow = Unowned<SmallWindowInterface>(NSWindowControllerNewFeedback::shareInstance());
}
