/*
 * Joins the launch, the menu, language changes, quitting and crash reports of the program. At
 * launch it fills a LaunchSteps with callbacks into itself and NSTools and lets RunLaunchSequence
 * run them; afterwards menu choices and quit signals arrive here and go to the main window if
 * there is one. Crash handling and the language change are free functions that take what they need
 * as arguments, and the methods here pass them the shared objects.
 */
#include "AppDelegate.h"

#include <unistd.h>

#include <ctime>

#include <QWidget>

#include "AtomicFile.h"
#include "Dates.h"
#include "Configuration.h"
#include "LanguageChange.h"
#include "LaunchSequence.h"
#include "NSApplicationMenu.h"
#include "NSTools.h"
#include "QuitSignals.h"
#include "ReadDevices.h"
#include "ShellLog.h"
#include "StandardPaths.h"

AppDelegate::AppDelegate()
    : m_CrashReporter(foundation::CacheFolder() + "/CrashReporter",
                      foundation::RuntimeStandIn("Cache") + "/CrashReporter") {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching(const std::string& version) {
  // Installed before any launch step, so a quit signal during the launch already has a handler.
  QuitOnSignals([this] { QuitWithoutAsking(); });
  NSTools& tools = NSTools::shareInstance();
  // Filling in the steps runs none of them; their order is decided in RunLaunchSequence, not by
  // the order of these assignments.
  LaunchSteps steps;
  steps.installCrashUnit = [this, version] { InstallCrashUnit(version); };
  steps.load = [&tools] { tools.Load(); };
  steps.registerServices = registerServices;
  steps.isSudoRun = [&tools] { return tools.isSudoRun(); };
  steps.rootRun = [&tools] { tools.RootRun(); };
  steps.upInstallation = [this] { UpInstallation(); };
  steps.upActive = [this] { UpActive(); };
  steps.createMainWindow = [this] { CreateMainWindow(); };
  steps.updateMenu = [this] { UpdateLanguage(); };
  RunLaunchSequence(steps);
}

void AppDelegate::UpInstallation() {
  // The analysis service is optional, and without it the step does nothing. The leading `::` picks
  // the free function; without it the name would find this method.
  if (const auto& analysis = ShellServices::shared().userAnalysis) {
    ::UpInstallation(Configuration::shareInstance(), *analysis);
  }
}

void AppDelegate::UpActive() {
  if (const auto& analysis = ShellServices::shared().userAnalysis) ::UpActive(Configuration::shareInstance(), *analysis);
}

void AppDelegate::CreateMainWindow() {
  // Without a factory, or when it returns nothing, the launch goes on without a window, and
  // quitting then takes the EndWithoutWindow way.
  if (!makeHomeWindow) return;
  HomeWindow = makeHomeWindow();
  if (!HomeWindow) return;
  HomeWindow->showWindow();
  if (QWidget* shown = HomeWindow->window()) {
    shown->raise();
    shown->activateWindow();
  }
}

// Builds the menu on first use, so CreateMenuBar and UpdateLanguage share one object whichever
// comes first.
NSApplicationMenu& AppDelegate::Menu() {
  if (!m_Menu) {
    m_Menu = std::make_unique<NSApplicationMenu>([this](LanguageId id) { SelectLanguage(id); },
                                                 [this] { OutAppEvent(); });
  }
  return *m_Menu;
}

QMenuBar* AppDelegate::CreateMenuBar(QWidget* parent) { return Menu().CreateMenuBar(parent); }

// Also serves as the launch step that labels the menu and as the last step of a language change.
void AppDelegate::UpdateLanguage() {
  // Every menu registers for relabelling; the application menu among them.
  Menu();
  LanguageListeners::shared().RelabelAll();
}

void AppDelegate::InstallCrashUnit(const std::string& version) {
  // With standard output on a terminal only the log is set up: crash capture is not enabled and a
  // pending report stays for a later start.
  const bool terminal = isatty(STDOUT_FILENO);
  // The log is held first, so what a previous crash left is logged like every other start line.
  NSTools::shareInstance().SetLogFilePath();
  if (terminal) {
    NSLog("The demo crash app should be run without a debugger present. Exiting ...");
    return;
  }
  InstallCrashCapture(m_CrashReporter, version, foundation::RuntimeStandIn("Logs"),
                      [] { return Configuration::shareInstance().International(); }, ShellServices::shared());
}

void AppDelegate::handleCrashReport() {
  HandlePendingCrashReport(m_CrashReporter, foundation::RuntimeStandIn("Logs"),
                           [] { return Configuration::shareInstance().International(); }, ShellServices::shared());
}

// Quitting from the menu: the window's QuitApp decides what happens first. Only without a window
// does the process end directly.
void AppDelegate::OutAppEvent() {
  if (HomeWindow) {
    HomeWindow->QuitApp();
    return;
  }
  EndWithoutWindow();
}

void AppDelegate::QuitWithoutAsking() {
  NSLog("【日志】Quit asked for by a signal");
  if (HomeWindow) {
    HomeWindow->QuitWithoutAsking();
    return;
  }
  EndWithoutWindow();
}

// There is no page or save to wait for here, so the unload hook, if set, and Exit follow at once.
void AppDelegate::EndWithoutWindow() {
  if (ShellServices::shared().unloadKext) ShellServices::shared().unloadKext();
  NSTools::shareInstance().Exit();
}

void AppDelegate::SelectLanguage(LanguageId language) {
  ChangeLanguage(NSLanguage::shareInstance(), language, ShellServices::shared(), HomeWindow.get(),
                 [this] { UpdateLanguage(); });
}

void InstallCrashCapture(CrashReporter& reporter, const std::string& version, const std::string& uploadFolder,
                         const std::function<bool()>& international, ShellServices& services) {
  // The previous run's report is handled and purged before capture is enabled for this run. If
  // enabling fails, that is only logged and the launch continues.
  if (reporter.hasPendingCrashReport()) HandlePendingCrashReport(reporter, uploadFolder, international, services);
  std::string error;
  if (!reporter.enableCrashReporter(version, error)) NSLog("Warning: Could not enable crash reporter: " + error);
}

void HandlePendingCrashReport(const CrashReporter& reporter, const std::string& uploadFolder,
                              const std::function<bool()>& international, ShellServices& services) {
  std::string error;
  const auto data = reporter.loadPendingCrashReport(error);
  // Parsing is tried only on loaded data, so the branches below can tell a report that could not
  // be loaded from one that could not be parsed.
  const auto report = data ? ParseCrashReport(*data) : std::nullopt;
  if (!data) {
    NSLog("Could not load crash report: " + error);
  } else if (!report) {
    NSLog("Could not parse crash report");
  } else {
    NSLog("[AppDelegate+Crash] Crashed on " +
          foundation::FormatLocalTime(static_cast<time_t>(report->timestamp), "yyyy-MM-dd HH:mm:ss"));
    NSLog(StringWithFormat("[AppDelegate+Crash] Crashed with signal %s (code %s, address=%0llx)",
                           report->signalName.c_str(), report->signalCode.c_str(),
                           static_cast<unsigned long long>(report->faultAddress)));
    const std::string text = FormatCrashReport(*report);
    if (!text.empty()) {
      NSLog("[AppDelegate+Crash] Report:\n" + text);
      if (services.userActionAnalysis) services.userActionAnalysis->ErrorAction(text, false);
      // The report's text goes to userActionAnalysis in either edition, but the file is written
      // and uploaded only when `international` returns false.
      if (services.userAnalysis && !international()) {
        // The name comes from the current time, not from the crash's timestamp.
        const std::string fileName = CrashFileName(time(nullptr));
        const std::string path = uploadFolder + "/" + fileName;
        if (foundation::CreateOwnFilesFolder(uploadFolder) && foundation::WriteFileAtomically(path, text))
          NSLog("[AppDelegate+Crash] log path not exist ,create file " + path);
        auto analysis = services.userAnalysis;
        // The callback holds its own copy of the pointer and so does not depend on `services` when
        // the upload ends. AppCrash is sent only after a successful upload.
        analysis->AppCrashFile(fileName, path, [analysis](bool uploaded) {
          if (uploaded) analysis->AppCrash(nullptr);
        });
      }
    }
  }
  // Purged even when loading or parsing failed; otherwise the same unreadable report would come up
  // again at every start.
  reporter.purgePendingCrashReport();
}

void ChangeLanguage(NSLanguage& language, LanguageId id, ShellServices& services,
                    NSHomeWindowControllerInterface* homeWindow, const std::function<void()>& updateMenu) {
  // The language is set first because the relabelling that follows is meant to show the new one.
  // Qt, the small windows, the main window and the menu come after it, in that order.
  language.setLanguage(id);
  ApplyLanguageToQt(language);
  RelabelOpenSmallWindows(services);
  // The language can change before the main window exists.
  if (homeWindow != nullptr) homeWindow->UpdateLanguage();
  if (updateMenu) updateMenu();
}
