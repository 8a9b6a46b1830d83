#pragma once

// The window that offers the maker's companion application for recovering iPhone data: it starts
// the application when it is installed, or downloads its disk image into the user's Downloads
// folder and, when the user asks, hands the saved image to the desktop to open. Nothing that
// was downloaded is ever run by this application. A 3-second watch notices an installation.

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "NSButton.h"
#include "NSWindowController.h"

class QNetworkReply;

class NSDownloadPackageViewDelegate {
 public:
  virtual ~NSDownloadPackageViewDelegate() = default;
  virtual void NSDownloadPackageView_CloseEvent() = 0;
};

// The white rounded panel of the window, inset from its edges.
class NSDownloadPackageViewColor : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // The panel's rectangle in the view.
  QRect PanelRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Where the window looks and saves, and what opens files (replaced by tests).
struct DownloadPackagePlaces {
  std::string applicationsFolder;
  // The user's Downloads folder; "" when it cannot be found.
  std::function<std::string()> downloadsFolder;
  // Hands a file or an application to the desktop's own handler.
  std::function<bool(const std::string&)> openWithDesktop;
};

class NSDownloadPackageView : public NSWindowController {
  Q_OBJECT
 public:
  enum DownloadState : int64_t { NotInstalled = 0, Downloading = 1, Downloaded = 2, Installed = 3, DownloadFailed = 4 };
  static constexpr int kContentWidth = 600;
  static constexpr int kContentHeight = 380;
  static constexpr int kCheckIntervalMs = 3000;

  static NSDownloadPackageView& shareInstance();
  // The download server of each edition (with its scheme) and the places.
  NSDownloadPackageView(std::string domesticServer, std::string internationalServer, DownloadPackagePlaces places,
                        std::function<bool()> international);
  ~NSDownloadPackageView() override;

  void DownloadPackage(QWidget* sender);
  void RunButtonEvent();
  void Check();
  void closeWin();
  void setLanguage();
  void UpdateViewDarkAqua() {}

  int64_t eDownloadState = NotInstalled;
  std::string strRunAppName;
  std::string strRunAppAddress;
  std::string strDownloadAddress;
  std::string strOpenAddress;
  QLabel* iPhoenRecoveryTitle = nullptr;
  QLabel* iPhoneRecoveryInstructions = nullptr;
  NSButton* RunButton = nullptr;
  bool isCheck = false;
  QTimer TimerCheck;
  QWidget* View = nullptr;
  QPointer<QWidget> showSender;
  std::weak_ptr<NSDownloadPackageViewDelegate> delegate;
  QByteArray WriteData;
  int64_t totalLength = 0;
  int64_t currentLength = 0;
  QProgressBar* Progress = nullptr;
  QLabel* ProgressBackground = nullptr;
  // A download that receives nothing for this long fails.
  int requestTimeoutMs = 60000;

 protected:
  void windowDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseByEdition();
  // Sets the installed state when the Applications folder holds the application.
  void MatchApplications();
  void LookThroughApplications();
  void ShowRunTitle(const char* key);
  void RestoreAfterDownload();
  void DidReceiveResponse();
  void DidReceiveData();
  void DidFinish();
  void DidFail();
  bool SaveDiskImage();

  std::string m_DomesticServer;
  std::string m_InternationalServer;
  DownloadPackagePlaces m_Places;
  std::function<bool()> m_International;
  QPointer<QNetworkReply> m_Download;
};
