/*
 * Drives a small window whose button opens an installed application, or downloads, saves and opens
 * its disk image. eDownloadState decides what a click does, and isCheck makes clicks idle while a
 * lookup or a transfer runs. DownloadPackage shows the window, picks name and address by edition,
 * looks through the applications folder and starts the timer. A click then starts a reply whose
 * signals gather the body in WriteData, and DidFinish saves it or records the failure. Labels and
 * button exist only after windowDidLoad, so whatever touches them must come later.
 */
#include "NSDownloadPackageView.h"

#include <QDir>
#include <QEvent>
#include <QNetworkReply>
#include <QPainter>

#include "AtomicFile.h"
#include "Configuration.h"
#include "DesktopOpen.h"
#include "HttpExchange.h"
#include "LocalizedText.h"
#include "NamedImage.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "NSSmallWindow.h"
#include "NSTools.h"
#include "NSViewColor.h"
#include "OnlineSettings.h"
#include "ProcessWide.h"
#include "ShellFont.h"
#include "StandardPaths.h"

namespace {

constexpr int kPanelLeftRight = 100;
constexpr int kPanelBottom = 75;
constexpr int kPanelTop = 65;
constexpr int kButtonWidth = 180;
constexpr int kButtonHeight = 40;

}  // namespace

// A view of 600 by 380 gives a card at (100, 65), 400 wide and 240 high: 600 - 2 * 100 and 380 -
// 65 - 75.
QRect NSDownloadPackageViewColor::PanelRect() const {
  return rect().adjusted(kPanelLeftRight, kPanelTop, -kPanelLeftRight, -kPanelBottom);
}

void NSDownloadPackageViewColor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FillRounded(painter, PanelRect(), 20, Qt::white);
}

NSDownloadPackageView& NSDownloadPackageView::shareInstance() {
  static ProcessWide<NSDownloadPackageView> shared;
  return shared.Get([] {
    DownloadPackagePlaces places;
    places.applicationsFolder = OnlineSettings::shared().ApplicationsFolder;
    // Asked at each save. An unknown home must not turn into "/Downloads" at the root of the disk,
    // so it gives "", which SaveDiskImage takes as a failure.
    places.downloadsFolder = [] {
      const std::string home = NSTools::shareInstance().HomePath();
      return home.empty() ? std::string() : home + "/Downloads";
    };
    places.openWithDesktop = [](const std::string& path) { return OpenFile(QString::fromStdString(path)); };
    return std::make_unique<NSDownloadPackageView>(
        OnlineSettings::shared().DownloadServer, OnlineSettings::shared().InternationalDownloadServer,
        std::move(places), [] { return Configuration::shareInstance().International(); });
  });
}

// The timer is only prepared here. DownloadPackage starts it, once strRunAppName holds the name
// that Check looks for.
NSDownloadPackageView::NSDownloadPackageView(std::string domesticServer, std::string internationalServer,
                                             DownloadPackagePlaces places, std::function<bool()> international)
    : m_DomesticServer(std::move(domesticServer)),
      m_InternationalServer(std::move(internationalServer)),
      m_Places(std::move(places)),
      m_International(std::move(international)) {
  TimerCheck.setInterval(kCheckIntervalMs);
  connect(&TimerCheck, &QTimer::timeout, this, &NSDownloadPackageView::Check);
}

NSDownloadPackageView::~NSDownloadPackageView() {
  // abort() also emits finished(), which runs DidFinish while the members and the connection still
  // exist; that call clears m_Download and queues the reply for deletion.
  if (m_Download) m_Download->abort();
}

void NSDownloadPackageView::windowDidLoad() {
  NSSmallWindow* shown = window();
  shown->windowButtons()->minitButton->hide();
  shown->windowButtons()->zoomButton->hide();
  shown->setBackgroundColor(ColorHex("eef3f7"));
  shown->setContentSize(QSize(kContentWidth, kContentHeight));
  // The title bar's close button ends up in closeWin's bookkeeping through the close event.
  shown->installEventFilter(this);

  auto* panel = new NSDownloadPackageViewColor(shown->contentView());
  panel->setGeometry(0, 0, kContentWidth, kContentHeight);
  // Read after setGeometry, because PanelRect works from the panel's current size.
  const QRect card = panel->PanelRect();
  eDownloadState = NotInstalled;
  // Keeps clicks without effect until LookThroughApplications has settled the state and clears the
  // flag.
  isCheck = true;
  showSender = nullptr;

  iPhoenRecoveryTitle = CreateLabel(QRect(card.left() + 20, card.top() + 24, card.width() - 40, 30), panel);
  iPhoenRecoveryTitle->setFont(SystemFontOfSize(18));
  iPhoenRecoveryTitle->setAlignment(Qt::AlignCenter);
  iPhoneRecoveryInstructions = CreateLabel(QRect(card.left() + 20, card.top() + 60, card.width() - 40, 70), panel);
  iPhoneRecoveryInstructions->setWordWrap(true);
  iPhoneRecoveryInstructions->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  iPhoneRecoveryInstructions->setFont(SystemFontOfSize(13));

  View = new QWidget(panel);
  // QRect::bottom() is top + height - 1, here 304, so the row covers y 234 to 293 and stays inside
  // the card.
  View->setGeometry(card.left(), card.bottom() - 70, card.width(), 60);
  RunButton = new NSButton(View);
  RunButton->setGeometry((View->width() - kButtonWidth) / 2, 10, kButtonWidth, kButtonHeight);
  RunButton->setBackgroundColor(ColorHex("0889fa"));
  RunButton->setCornerRadius(6);
  RunButton->setFont(SystemFontOfSize(14));
  RunButton->setTextColor(Qt::white);
  connect(RunButton, &QAbstractButton::clicked, this, &NSDownloadPackageView::RunButtonEvent);

  // The picture and the bar take the button's rectangle and replace it during a transfer. The bar,
  // 164 by 12 inside 180 by 40, is created later and therefore lies above the picture.
  ProgressBackground = new QLabel(View);
  ProgressBackground->setGeometry(RunButton->geometry());
  ProgressBackground->setPixmap(NamedImage("download_bt").pixmap(RunButton->size()));
  ProgressBackground->setScaledContents(true);
  Progress = new QProgressBar(View);
  Progress->setGeometry(RunButton->geometry().adjusted(8, 14, -8, -14));
  Progress->setRange(0, 100);
  Progress->setTextVisible(false);
  Progress->setStyleSheet(
      QStringLiteral("QProgressBar { background: #ffffff; border: none; border-radius: 6px; }"
                     "QProgressBar::chunk { background: #0889fa; border-radius: 6px; }"));
  ProgressBackground->hide();
  Progress->hide();
  RunButton->show();
  iPhoenRecoveryTitle->setText(Tr("iPhoenRecoveryTitle"));
  iPhoneRecoveryInstructions->setText(Tr("iPhoneRecoveryInstructions"));
}

// Only watches the close and leaves its handling to the base class. The delegate is held weakly,
// so one that is already gone is skipped. A running transfer and the timer are left as they are.
bool NSDownloadPackageView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && isWindowLoaded() && watched == window()) {
    showSender = nullptr;
    if (const auto told = delegate.lock()) told->NSDownloadPackageView_CloseEvent();
  }
  return NSWindowController::eventFilter(watched, event);
}

// Sets the application's name and the address together, so that both belong to the same edition;
// without a callable the domestic one is taken. Trailing slashes go because the paths bring their
// own: a server ending in "//" still gets a single slash before "download".
void NSDownloadPackageView::ChooseByEdition() {
  const bool international = m_International && m_International();
  strRunAppName = international ? "Sovren iPhone Data Recovery.app" : "Talvio苹果恢复.app";
  QString server = QString::fromStdString(international ? m_InternationalServer : m_DomesticServer);
  while (server.endsWith('/')) server.chop(1);
  strDownloadAddress =
      (server + (international ? "/download/ZivererUruzaRezad.dmg" : "/download/iPhoneRuvaduvIdaru.dmg")).toStdString();
}

void NSDownloadPackageView::ShowRunTitle(const char* key) {
  RunButton->setTitle(Tr(key));
  RunButton->setTextColor(Qt::white);
}

// The order matters: the window is shown before the button is touched, and the edition is chosen
// before the lookup that compares with strRunAppName. The state goes back to NotInstalled first
// because a lookup can only raise it to Installed.
void NSDownloadPackageView::DownloadPackage(QWidget* sender) {
  showSender = sender;
  showWindow(sender);
  ChooseByEdition();
  isCheck = true;
  ShowRunTitle("Check");
  eDownloadState = NotInstalled;
  LookThroughApplications();
  TimerCheck.start();
}

// Never lowers the state, so a caller that wants a fresh result resets it beforehand. The name
// must match exactly, case included, and an entry of either kind counts, file or folder. An empty
// folder setting returns early because QDir would otherwise list the working directory.
void NSDownloadPackageView::MatchApplications() {
  if (m_Places.applicationsFolder.empty()) return;
  const QDir folder(QString::fromStdString(m_Places.applicationsFolder));
  const QString wanted = QString::fromStdString(strRunAppName);
  for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    if (name.startsWith('.') || name != wanted) continue;
    eDownloadState = Installed;
    strRunAppAddress = folder.filePath(name).toStdString();
  }
}

// Ends the blocked phase: from here a click acts on the state just found, and the title says which
// action that is.
void NSDownloadPackageView::LookThroughApplications() {
  MatchApplications();
  isCheck = false;
  if (eDownloadState == Installed)
    ShowRunTitle("Run");
  else if (eDownloadState == NotInstalled)
    ShowRunTitle("UpLoading");
  else
    RunButton->setTextColor(Qt::white);
}

// The tick that finds the application changes the title; the following one, three seconds later,
// stops the timer.
void NSDownloadPackageView::Check() {
  if (eDownloadState == Installed) {
    TimerCheck.stop();
    return;
  }
  // The watch only looks: the button stays as free or as busy as it was.
  MatchApplications();
  if (eDownloadState == Installed) ShowRunTitle("Run");
}

void NSDownloadPackageView::RunButtonEvent() {
  if (isCheck) return;
  switch (eDownloadState) {
    // A retry after a failure starts from the first byte, since DidFail drops what had arrived.
    case NotInstalled:
    case DownloadFailed: {
      HttpRequest request;
      request.url = QUrl(QString::fromStdString(strDownloadAddress), QUrl::TolerantMode);
      request.timeoutMs = requestTimeoutMs;
      QNetworkReply* reply = StartRequest(request);
      // Stays set until RestoreAfterDownload, which the successful and the failed end both pass
      // through.
      isCheck = true;
      eDownloadState = Downloading;
      ShowRunTitle("Downlaoding");
      currentLength = totalLength = 0;
      Progress->setValue(0);
      RunButton->hide();
      Progress->show();
      ProgressBackground->show();
      // Tested only after the switch to the progress bar, so that DidFail undoes that switch just
      // as it does for a transfer that fails later.
      if (reply == nullptr) {
        DidFail();
        return;
      }
      // The slots read the reply from this member. Connecting after the start loses nothing,
      // because the signals come through the event loop.
      m_Download = reply;
      connect(reply, &QNetworkReply::metaDataChanged, this, &NSDownloadPackageView::DidReceiveResponse);
      connect(reply, &QNetworkReply::readyRead, this, &NSDownloadPackageView::DidReceiveData);
      connect(reply, &QNetworkReply::finished, this, &NSDownloadPackageView::DidFinish);
      break;
    }
    case Downloading:
      break;
    // The state does not change, so the saved image can be opened again with another click.
    case Downloaded:
      if (m_Places.openWithDesktop) m_Places.openWithDesktop(strOpenAddress);
      break;
    case Installed:
      if (m_Places.openWithDesktop && m_Places.openWithDesktop(strRunAppAddress)) {
        closeWin();
      } else {
        // When the application cannot be opened, the button goes back to offering the download.
        ShowRunTitle("UpLoading");
        eDownloadState = NotInstalled;
      }
      break;
  }
}

// A missing Content-Length converts to 0. The signal can come more than once for one reply, for
// example on a redirect, so bytes gathered before it are dropped.
void NSDownloadPackageView::DidReceiveResponse() {
  totalLength = m_Download ? m_Download->header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
  WriteData.clear();
  // Without an announced length the bar shows activity instead of a share.
  Progress->setRange(0, totalLength > 0 ? 100 : 0);
}

void NSDownloadPackageView::DidReceiveData() {
  if (!m_Download) return;
  const QByteArray data = m_Download->readAll();
  WriteData += data;
  currentLength += data.size();
  // 30 of 120 bytes show as 25. The cap holds the bar at 100 if more arrives than was announced,
  // and the test keeps an unknown length from dividing by zero.
  if (totalLength > 0) Progress->setValue(static_cast<int>(std::min<int64_t>(100, currentLength * 100 / totalLength)));
}

// Puts the range back from the busy display and lets clicks through again. WriteData is left alone
// because DidFinish still has to save it.
void NSDownloadPackageView::RestoreAfterDownload() {
  isCheck = false;
  currentLength = totalLength = 0;
  Progress->setRange(0, 100);
  RunButton->show();
  Progress->hide();
  ProgressBackground->hide();
}

void NSDownloadPackageView::DidFinish() {
  // The member is cleared before anything else, so a repeated call finds null and returns.
  QNetworkReply* reply = m_Download;
  m_Download = nullptr;
  if (reply == nullptr) return;
  DidReceiveData();
  const HttpReply answer = FinishedReply(reply);
  // Deletion is deferred because this slot runs inside a signal of the reply itself.
  reply->deleteLater();
  // A transport failure or an error page is no disk image.
  if (!answer.data || answer.statusCode >= 400) {
    DidFail();
    return;
  }
  RestoreAfterDownload();
  if (SaveDiskImage()) {
    eDownloadState = Downloaded;
    ShowRunTitle("OpenInstall");
  } else {
    eDownloadState = DownloadFailed;
    ShowRunTitle("Downloadfailed");
  }
  WriteData.clear();
}

// The common end for an address that is no URL, a transport failure and a status of 400 or more.
// DownloadFailed lets the next click try again.
void NSDownloadPackageView::DidFail() {
  RestoreAfterDownload();
  WriteData.clear();
  eDownloadState = DownloadFailed;
  ShowRunTitle("Downloadfailed");
}

// strOpenAddress first holds the folder and then the full file path, which a click in the
// Downloaded state opens. False means an unknown or absent Downloads folder, or a folder or file
// that could not be written.
bool NSDownloadPackageView::SaveDiskImage() {
  const std::string downloads = m_Places.downloadsFolder ? m_Places.downloadsFolder() : std::string();
  if (downloads.empty()) return false;
  strOpenAddress = downloads + "/Zodozo-IOS";
  // The package lands in the user's downloads: made with the user's rights, it is the user's.
  const std::optional<foundation::FileUser> user = foundation::DesktopFileUser();
  if (!QDir(QString::fromStdString(strOpenAddress)).exists()) {
    // Lives only while the folder is made; the file write below gets the user through its options
    // instead.
    const foundation::WritingAs writer(user);
    if (!writer.ok() || !QDir(QString::fromStdString(downloads)).exists() ||
        !foundation::CreateFolder(strOpenAddress, false))
      return false;
  }
  // "Sovren iPhone Data Recovery.app" is saved as "Sovren iPhone Data Recovery.dmg". The size test
  // keeps a name that is just ".app" from becoming empty.
  std::string name = strRunAppName;
  if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
  strOpenAddress += "/" + name + ".dmg";
  foundation::AtomicWriteOptions options;
  options.writer = user;
  // The length is passed along because a disk image can contain zero bytes, which would end a
  // plain C string.
  return foundation::WriteFileAtomically(strOpenAddress, std::string_view(WriteData.constData(), WriteData.size()),
                                         options);
}

// Goes through the close event, so eventFilter clears the sender and tells the delegate just as
// for the title bar's button.
void NSDownloadPackageView::closeWin() {
  if (isWindowLoaded()) window()->close();
}

// Before loading there are no labels to translate. The lookup at the end replaces the "Check"
// title with that of the state it finds, in the new language.
void NSDownloadPackageView::setLanguage() {
  if (!isWindowLoaded()) return;
  iPhoenRecoveryTitle->setText(Tr("iPhoenRecoveryTitle"));
  iPhoneRecoveryInstructions->setText(Tr("iPhoneRecoveryInstructions"));
  ChooseByEdition();
  ShowRunTitle("Check");
  eDownloadState = NotInstalled;
  LookThroughApplications();
}
