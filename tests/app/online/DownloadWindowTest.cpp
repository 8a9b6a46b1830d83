// The companion download window: finding the installed application, downloading its disk image
// from a loopback server into the Downloads folder, and the watch for an installation.

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

#include "NSDownloadPackageView.h"
#include "OnlineTestSupport.h"

namespace {

// The window is expected to find the installation by this exact name: Install() creates a folder
// so called, and the first test expects the path handed to the desktop to end in it.
constexpr char kAppName[] = "Talvio苹果恢复.app";

struct Closes : NSDownloadPackageViewDelegate {
  void NSDownloadPackageView_CloseEvent() override { ++closed; }
  int closed = 0;
};

// Each test gets a fresh window whose surroundings are replaced: both folders lie in a temporary
// folder, the download comes from the loopback server, and whatever the window would open is
// recorded in `opened`. The callbacks read the fixture's members when they are called, so a test
// can change `downloads` or `openSucceeds` after SetUp.
class DownloadWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseLanguage(LanguageId(0));
    WarmUpNetwork();
  }

  void SetUp() override {
    std::filesystem::create_directories(folder.file("Applications"));
    std::filesystem::create_directories(folder.file("home/Downloads"));
    // An entry that is not the application, so the tests that expect NotInstalled look through a
    // folder that is not empty.
    WriteText(folder.file("Applications/.hidden"), "");
    DownloadPackagePlaces places;
    places.applicationsFolder = folder.file("Applications");
    places.downloadsFolder = [this] { return downloads; };
    places.openWithDesktop = [this](const std::string& path) {
      opened.push_back(path);
      return openSucceeds;
    };
    view = std::make_unique<NSDownloadPackageView>(server.address().toStdString(), kDeadAddress, std::move(places),
                                                   [] { return false; });
    view->delegate = closes;
    // Keeps the time-out case short; its wait of 5000 ms leaves room above this limit.
    view->requestTimeoutMs = 1000;
  }

  QString Title() const { return view->RunButton->text(); }

  // An empty folder with the right name is enough to count as installed.
  void Install() { std::filesystem::create_directories(folder.file("Applications") + "/" + kAppName); }

  TemporaryFolder folder;
  // Initialised from `folder`, which therefore has to be declared before it.
  std::string downloads = folder.file("home/Downloads");
  LoopbackHttpServer server;
  std::unique_ptr<NSDownloadPackageView> view;
  std::shared_ptr<Closes> closes = std::make_shared<Closes>();
  std::vector<std::string> opened;
  bool openSucceeds = true;
};

TEST_F(DownloadWindowTest, InstalledApplicationStartsAndTheWindowCloses) {
  Install();
  view->DownloadPackage(nullptr);
  EXPECT_EQ(view->eDownloadState, NSDownloadPackageView::Installed);
  EXPECT_EQ(Title(), "Start");
  EXPECT_FALSE(view->isCheck);
  view->RunButtonEvent();
  EXPECT_EQ(opened, std::vector<std::string>{folder.file("Applications") + "/" + kAppName});
  EXPECT_FALSE(view->window()->isVisible());
  EXPECT_EQ(closes->closed, 1);
  EXPECT_TRUE(server.requests.empty());

  // When the desktop cannot start it, the button offers the download.
  openSucceeds = false;
  view->DownloadPackage(nullptr);
  // The folder still exists here, so the state falls back to NotInstalled because the start
  // failed, not because the application is gone.
  view->RunButtonEvent();
  EXPECT_EQ(view->eDownloadState, NSDownloadPackageView::NotInstalled);
  EXPECT_EQ(Title(), "Download");
}

TEST_F(DownloadWindowTest, DownloadSavesTheImageAndOpensItOnlyWhenAsked) {
  // 300005 bytes in all. The zero byte near the end would cut the file short if the body were
  // handled as a C string, and the explicit length 5 keeps the literal itself from ending there.
  const QByteArray image = QByteArray(300000, 'd') + QByteArray("\0tail", 5);
  server.answer = [&image](const RecordedRequest&) { return CannedReply::Body(image); };
  view->DownloadPackage(nullptr);
  EXPECT_EQ(view->eDownloadState, NSDownloadPackageView::NotInstalled);
  EXPECT_EQ(Title(), "Download");
  view->RunButtonEvent();
  EXPECT_EQ(view->eDownloadState, NSDownloadPackageView::Downloading);
  EXPECT_TRUE(view->Progress->isVisibleTo(view->window()));
  EXPECT_FALSE(view->RunButton->isVisibleTo(view->window()));
  // A press while downloading does nothing.
  view->RunButtonEvent();
  ASSERT_TRUE(WaitUntil([&] { return view->eDownloadState != NSDownloadPackageView::Downloading; }));
  // Two presses, one request: the second press did not start a second download.
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].method, "GET");
  EXPECT_EQ(server.requests[0].target, "/download/iPhoneRuvaduvIdaru.dmg");
  EXPECT_EQ(view->eDownloadState, NSDownloadPackageView::Downloaded);
  EXPECT_EQ(Title(), "Open and install");
  EXPECT_TRUE(view->RunButton->isVisibleTo(view->window()));
  EXPECT_FALSE(view->Progress->isVisibleTo(view->window()));
  // SetUp creates only the Downloads folder, so the subfolder has to be made by the download. The
  // saved name also differs from the one requested from the server.
  const std::string saved = downloads + "/Zodozo-IOS/Talvio苹果恢复.dmg";
  EXPECT_EQ(view->strOpenAddress, saved);
  EXPECT_EQ(ReadText(saved), image.toStdString());
  // Saved, not opened, until the user presses; each press opens it again.
  EXPECT_TRUE(opened.empty());
  view->RunButtonEvent();
  view->RunButtonEvent();
  EXPECT_EQ(opened, (std::vector<std::string>{saved, saved}));
}

TEST_F(DownloadWindowTest, FailedDownloadsOfferARetry) {
  struct Case {
    const char* name;
    CannedReply reply;
    bool downloadsFolder;
  };
  // The last case gets a good answer from the server and fails only because there is no folder to
  // save into.
  const std::vector<Case> cases = {{"error page", CannedReply{404, "<html>not found</html>", false}, true},
                                   {"time-out", CannedReply::Hang(), true},
                                   {"no Downloads folder", CannedReply::Body("dmg"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.requests.clear();
    downloads = c.downloadsFolder ? folder.file("home/Downloads") : std::string();
    server.answer = [reply = c.reply](const RecordedRequest&) { return reply; };
    view->DownloadPackage(nullptr);
    view->RunButtonEvent();
    ASSERT_TRUE(WaitUntil([&] { return view->eDownloadState != NSDownloadPackageView::Downloading; }, 5000));
    EXPECT_EQ(view->eDownloadState, NSDownloadPackageView::DownloadFailed);
    EXPECT_EQ(Title(), "Download failed, retry");
    EXPECT_TRUE(view->RunButton->isVisibleTo(view->window()));
    EXPECT_FALSE(view->isCheck);
    // The next press downloads again from the start.
    server.answer = [](const RecordedRequest&) { return CannedReply::Hang(); };
    view->RunButtonEvent();
    EXPECT_EQ(view->Progress->value(), 0);
    // The first press sent one request and the retry sends the second. This holds without a
    // Downloads folder too, so the request goes out even when the result cannot be saved.
    ASSERT_TRUE(WaitUntil([&] { return server.requests.size() == 2; }));
    // The retry is still unanswered here; closing ends it before the next case uses the same
    // window.
    view->closeWin();
  }
  EXPECT_TRUE(opened.empty());
}

TEST_F(DownloadWindowTest, WatchNoticesAnInstallationAndStops) {
  view->DownloadPackage(nullptr);
  EXPECT_TRUE(view->TimerCheck.isActive());
  EXPECT_EQ(view->TimerCheck.interval(), 3000);
  // Called directly, so the test does not have to wait for the 3000 ms timer.
  view->Check();
  EXPECT_EQ(Title(), "Download");
  Install();
  view->Check();
  EXPECT_EQ(view->eDownloadState, NSDownloadPackageView::Installed);
  EXPECT_EQ(Title(), "Start");
  // The check that first finds the application only changes the state and the button; the timer is
  // stopped by the check after it.
  EXPECT_TRUE(view->TimerCheck.isActive());
  view->Check();
  EXPECT_FALSE(view->TimerCheck.isActive());
  EXPECT_EQ(ClippedTexts(view->window()), "");
}

}  // namespace
