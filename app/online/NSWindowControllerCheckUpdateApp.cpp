/*
 * Asks the update server for the newest version, shows the outcome in a small window and offers a
 * button that opens the download page. Show starts a check at each opening until one has brought a
 * usable answer, which isLoadUrl records. The reply passes through EvaluateUpdateReply, and
 * ApplyReply turns the result into the text, the button and the stored address. The address is
 * handed to openUrl only on a click and only if DownloadPageUrl accepts it.
 */
#include "NSWindowControllerCheckUpdateApp.h"

#include <QCoreApplication>
#include <QPointer>

#include "Configuration.h"
#include "DesktopOpen.h"
#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "NSProgressHUD.h"
#include "OnlineSettings.h"
#include "ProcessWide.h"
#include "ReplyValues.h"
#include "ShellFont.h"
#include "VersionCompare.h"

namespace {

constexpr int kCardMargin = 10;
constexpr int kCardWidth = NSWindowControllerCheckUpdateApp::kContentWidth - 2 * kCardMargin;
constexpr int kCardHeight = NSWindowControllerCheckUpdateApp::kContentHeight - 2 * kCardMargin;
constexpr int kButtonHeight = 30;
constexpr int kButtonBottom = 15;
constexpr int kButtonGap = 10;

// Measures the content, so font and title must be set before. With a minimum of 100, a content
// width of 60 gives 100 and one of 90 gives 120.
void FitWidth(NSButton* button, int minimum) {
  button->resize(std::max(minimum, button->contentWidth() + 30), kButtonHeight);
}

}  // namespace

// Needs a JSON object with a non-empty version; otherwise the result goes back as it was
// constructed. What does not compare as bigger than the running version counts as current.
UpdateCheckResult EvaluateUpdateReply(const std::optional<QByteArray>& body, const std::string& runningVersion) {
  UpdateCheckResult result;
  if (!body) return result;
  const auto json = ParseJsonFragment(*body);
  if (!json || !json->isObject() || !json->isMember("version")) return result;
  result.version = TextValue((*json)["version"]);
  if (result.version.empty()) return result;
  if (!isVersionBiggerThanVersion(result.version, runningVersion)) {
    result.kind = UpdateCheckResult::Current;
    return result;
  }
  result.kind = UpdateCheckResult::Newer;
  // A reply without a download address still counts as newer; the address is then empty and a
  // click on the button has no effect.
  result.download = json->isMember("download") ? TextValue((*json)["download"]) : std::string();
  return result;
}

QUrl DownloadPageUrl(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) return QUrl();
  return url;
}

NSWindowControllerCheckUpdateApp& NSWindowControllerCheckUpdateApp::shareInstance() {
  static ProcessWide<NSWindowControllerCheckUpdateApp> shared;
  return shared.Get([] {
    // The edition is read when the instance is built, and the server chosen then is kept in
    // m_UpdateServer.
    return std::make_unique<NSWindowControllerCheckUpdateApp>(
        OnlineSettings::shared().UpdateServerFor(Configuration::shareInstance().International()),
        QCoreApplication::applicationVersion().toStdString());
  });
}

NSWindowControllerCheckUpdateApp::NSWindowControllerCheckUpdateApp(std::string updateServer, std::string runningVersion)
    : openUrl([](const QUrl& url) { return OpenUrl(url); }),
      m_UpdateServer(std::move(updateServer)),
      m_RunningVersion(std::move(runningVersion)) {}

void NSWindowControllerCheckUpdateApp::windowDidLoad() {
  ContentView = SetUpCardWindow(QSize(kContentWidth, kContentHeight), kCardMargin);
  // The label ends 65 above the card's bottom and the buttons begin 45 above it, which leaves 20
  // between them.
  UpdateInfoText =
      CreateLabel(QRect(20, 20, kCardWidth - 40, kCardHeight - 40 - kButtonHeight - kButtonBottom), ContentView);
  UpdateInfoText->setWordWrap(true);
  UpdateInfoText->setAlignment(Qt::AlignCenter);
  UpdateInfoText->setFont(SystemFontOfSize(14));
  UpdateAppButton = new NSButton(ContentView);
  UpdateAppButton->setBackgroundColor(ColorHex("0889fa"));
  UpdateAppButton->setCornerRadius(4);
  UpdateAppButton->hide();
  CloesButton = new NSButton(ContentView);
  CloesButton->setBorder(1, ColorHex("6aa1d4"));
  CloesButton->setCornerRadius(4);
  for (NSButton* button : {UpdateAppButton, CloesButton}) {
    button->setFont(SystemFontOfSize(13));
    // Only the row is final here. UpdateLanguage sets the horizontal places, once the titles have
    // given the buttons their widths.
    button->move(0, kCardHeight - kButtonBottom - kButtonHeight);
  }
  connect(UpdateAppButton, &QAbstractButton::clicked, this, &NSWindowControllerCheckUpdateApp::UpdateButtonEvent);
  connect(CloesButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
  isLoadUrl = false;
}

// After a successful check a new opening sends nothing and keeps the text it showed, since
// UpdateLanguage does not touch UpdateInfoText.
void NSWindowControllerCheckUpdateApp::Show(QWidget* sender) {
  showWindow(sender);
  if (!isLoadUrl) CheckUpdate();
  UpdateLanguage();
}

void NSWindowControllerCheckUpdateApp::CheckUpdate() {
  // The result is not used: the call is there so that the window's controls exist before the next
  // lines touch them.
  window();
  UpdateAppButton->hide();
  UpdateInfoText->clear();
  if (m_Checking) m_Checking->Hidden();
  m_Checking = NSProgressHUD::ShowMessage(Tr("检查中..."), window());
  HttpRequest request;
  QString address = QString::fromStdString(m_UpdateServer);
  while (address.endsWith('/')) address.chop(1);
  request.url = QUrl(address + kUpdatePath);
  request.timeoutMs = requestTimeoutMs;
  ++checksSent;
  // The answer may come after this controller is gone; the guarded pointer is then null and the
  // reply is dropped.
  QPointer<NSWindowControllerCheckUpdateApp> self(this);
  SendRequest(request, [self](const HttpReply& reply) {
    if (self) self->ApplyReply(reply);
  });
}

void NSWindowControllerCheckUpdateApp::ApplyReply(const HttpReply& reply) {
  if (m_Checking) {
    m_Checking->Hidden();
    m_Checking.reset();
  }
  const UpdateCheckResult result = EvaluateUpdateReply(reply.data, m_RunningVersion);
  // A check that learnt nothing is tried again at the next opening.
  isLoadUrl = isLoadUrl || result.kind != UpdateCheckResult::Failed;
  // Only a newer version shows the button and stores an address. The other cases rely on
  // CheckUpdate having hidden the button before the request.
  switch (result.kind) {
    case UpdateCheckResult::Newer:
      UpdateInfoText->setText(TrFormat("检测到软件最新版本[v%@], 是否立即升级？", {result.version}));
      UpdateAppButton->show();
      strUrlDownload = result.download;
      break;
    case UpdateCheckResult::Current:
      UpdateInfoText->setText(Tr("NewVersionTitle"));
      break;
    case UpdateCheckResult::Failed:
      UpdateInfoText->setText(Tr("UpdateCheckFailed"));
      break;
  }
}

void NSWindowControllerCheckUpdateApp::UpdateButtonEvent() {
  if (strUrlDownload.empty()) return;
  const QUrl page = DownloadPageUrl(strUrlDownload);
  if (!page.isEmpty() && openUrl) openUrl(page);
}

void NSWindowControllerCheckUpdateApp::UpdateLanguage() {
  if (!isWindowLoaded()) return;
  window()->setTitle(Tr("检查更新"));
  UpdateAppButton->setTitle(Tr("UpdateAppBt"));
  UpdateAppButton->setTextColor(Qt::white);
  CloesButton->setTitle(Tr("关闭"));
  CloesButton->setTextColor(ColorHex("6aa1d4"));
  // Comes after the titles, whose widths it measures, and before the placing below, which uses the
  // new widths.
  FitWidth(UpdateAppButton, 100);
  FitWidth(CloesButton, 80);
  // Direction 1 lines the buttons up from the left edge, any other from the right, with the close
  // button outermost. QRect::right() is x + width - 1, hence the added 1: a close button at 10 and
  // 80 wide has right() 89, so the update button starts at 100.
  if (NSLanguage::shareInstance().Direction() == 1) {
    CloesButton->move(kButtonGap, CloesButton->y());
    UpdateAppButton->move(CloesButton->geometry().right() + 1 + kButtonGap, UpdateAppButton->y());
  } else {
    CloesButton->move(kCardWidth - kButtonGap - CloesButton->width(), CloesButton->y());
    UpdateAppButton->move(CloesButton->x() - kButtonGap - UpdateAppButton->width(), UpdateAppButton->y());
  }
  UpdateWindowsBt();
}

void NSWindowControllerCheckUpdateApp::UpdateWindowsBt() {
  window()->UpdateWindowsBt(NSLanguage::shareInstance().Direction());
}
