#pragma once

// The update window: asks the update server for the newest version, tells the user whether the
// running one is current, and offers the download page of a newer one in the web browser. The
// application itself downloads and installs nothing.

#include <QLabel>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>

#include "HttpExchange.h"
#include "NSButton.h"
#include "NSViewColor.h"
#include "NSWindowController.h"
#include "ShellServices.h"

class NSProgressHUD;

// What one answer of the update server says.
struct UpdateCheckResult {
  enum Kind { Failed, Current, Newer };
  Kind kind = Failed;
  std::string version;
  std::string download;
};
UpdateCheckResult EvaluateUpdateReply(const std::optional<QByteArray>& body, const std::string& runningVersion);
// The download page, when it is a web address; an empty URL otherwise.
QUrl DownloadPageUrl(const std::string& address);

class NSWindowControllerCheckUpdateApp : public NSWindowController, public SmallWindowInterface {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 420;
  static constexpr int kContentHeight = 190;
  static constexpr char kUpdatePath[] = "/update6/macos/newversionex.htm";

  static NSWindowControllerCheckUpdateApp& shareInstance();
  // The server of the edition (with its scheme) and the running version.
  NSWindowControllerCheckUpdateApp(std::string updateServer, std::string runningVersion);

  // Shows the window and checks unless an earlier check succeeded.
  void Show(QWidget* sender) override;
  bool isWindowLoaded() const override { return NSWindowController::isWindowLoaded(); }
  void UpdateLanguage() override;
  void CheckUpdate();
  void UpdateButtonEvent();
  void UpdateWindowsBt();

  bool isLoadUrl = false;
  NSViewColor* ContentView = nullptr;
  QLabel* UpdateInfoText = nullptr;
  NSButton* UpdateAppButton = nullptr;
  NSButton* CloesButton = nullptr;
  std::string strUrlDownload;

  // Opens a download page; the desktop's browser unless replaced (tests).
  std::function<bool(const QUrl&)> openUrl;
  int requestTimeoutMs = kDefaultRequestTimeoutMs;
  // Checks sent so far.
  int checksSent = 0;

 protected:
  void windowDidLoad() override;

 private:
  void ApplyReply(const HttpReply& reply);

  std::string m_UpdateServer;
  std::string m_RunningVersion;
  std::shared_ptr<NSProgressHUD> m_Checking;
};
