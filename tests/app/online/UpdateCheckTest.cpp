// The update window against a loopback server, and the comparison of dotted versions.

#include <gtest/gtest.h>

#include "NSLanguage.h"
#include "NSWindowControllerCheckUpdateApp.h"
#include "OnlineTestSupport.h"
#include "VersionCompare.h"

namespace {

// Checks the comparison of dotted versions on a table of pairs, then drives the update window
// against an HTTP server on the loopback interface. The fixture builds a controller for version
// 6.2.9, the test sets `server.answer`, and `ShowAndWait` opens the window and waits until the
// reply has become a text. The tests then read that text, the buttons, the recorded requests and
// the addresses collected in `opened`. The answer has to be set before the window opens, because
// opening it can start the check.
TEST(VersionCompare, DottedVersions) {
  struct Case {
    const char* candidate;
    const char* reference;
    bool newer;
  };
  const Case cases[] = {
      {"2.10", "2.9", true},     {"6.2.10", "6.2.9", true},  {"1.2.0", "1.2", false},
      {"1.2.0.1", "1.2", true},  {"1.2", "1.2.1", false},    {"6.3", "6.3", false},
      {"6.3", "6.3.0.1", false}, {"6.3.0.0.1", "6.3", true}, {"6.3a", "6.3", false},
      {"7", "6.9.9", true},      {"6.9.9", "7", false},      {"", "1", false},
      {"x.1", "0.0", true},      {"10.0", "9.99", true},     {"99999999999999999999999", "1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isVersionBiggerThanVersion(c.candidate, c.reference), c.newer) << c.candidate << " vs " << c.reference;
  }
}

class UpdateWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The expected texts below are English, so the language is fixed before the first window is
    // built.
    UseLanguage(LanguageId(0));
    WarmUpNetwork();
  }

  void SetUp() override {
    controller = std::make_unique<NSWindowControllerCheckUpdateApp>(server.address().toStdString() + "/", "6.2.9");
    // Shorter than the 4000 ms that ShowAndWait allows for a text, so a hanging server ends in the
    // window's own time-out and not in a failed wait.
    controller->requestTimeoutMs = 1000;
    controller->openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
  }

  // Opens the window and waits for the check it starts (if any) to end.
  void ShowAndWait() {
    // Taken before Show, so that a request arriving at once still counts as new.
    const size_t before = server.requests.size();
    controller->Show(nullptr);
    // An opening that starts no check leaves the two counts equal, and there is nothing to wait
    // for.
    if (controller->checksSent > checks) {
      checks = controller->checksSent;
      // The request is awaited first, since a text left by an earlier check could satisfy the
      // second wait at once.
      ASSERT_TRUE(WaitUntil([&] { return server.requests.size() > before; }));
      ASSERT_TRUE(WaitUntil([&] { return !controller->UpdateInfoText->text().isEmpty(); }, 4000));
    }
  }

  // Declared before the controller and so destroyed after it: the server outlives the window that
  // talks to it.
  LoopbackHttpServer server;
  std::unique_ptr<NSWindowControllerCheckUpdateApp> controller;
  std::vector<QUrl> opened;
  // The part of `checksSent` already waited for. It belongs to the current controller and goes
  // back to 0 with a new one.
  int checks = 0;
};

TEST_F(UpdateWindowTest, AnswersOfTheUpdateServer) {
  struct Case {
    const char* name;
    CannedReply reply;
    QString text;
    bool buttonShown;
    // A later opening checks again only after a check that learnt nothing.
    bool checksAgain;
    std::vector<QUrl> opensOnPress;
  };
  // An offer without a usable web address still shows the button, but pressing it opens nothing.
  // Unreadable JSON, a missing version and a time-out share one failure text, and they are the
  // rows that check again.
  const std::vector<Case> cases = {
      {"newer",
       CannedReply::Body(R"({"version":"6.2.10","download":"https://www.example.com/dl?v=6.2.10"})"),
       "A new version [v6.2.10] is available. Update now?",
       true,
       false,
       {QUrl("https://www.example.com/dl?v=6.2.10")}},
      {"newer without a page",
       CannedReply::Body(R"({"version":"7.0"})"),
       "A new version [v7.0] is available. Update now?",
       true,
       false,
       {}},
      {"newer with a page that is no web address",
       CannedReply::Body(R"({"version":"7.0","download":"file:///bin/sh"})"),
       "A new version [v7.0] is available. Update now?",
       true,
       false,
       {}},
      {"same",
       CannedReply::Body(R"({"version":"6.2.9","download":"http://x/"})"),
       "You are using the newest version.",
       false,
       false,
       {}},
      {"older", CannedReply::Body(R"({"version":"6.2"})"), "You are using the newest version.", false, false, {}},
      {"not JSON",
       CannedReply::Body("<html>404</html>"),
       "The check for updates failed. Please check your network connection and try again.",
       false,
       true,
       {}},
      {"no version",
       CannedReply::Body(R"({"download":"http://x/"})"),
       "The check for updates failed. Please check your network connection and try again.",
       false,
       true,
       {}},
      {"time-out",
       CannedReply::Hang(),
       "The check for updates failed. Please check your network connection and try again.",
       false,
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls SetUp once per test, not per row, so each row builds its own controller here and
    // starts with no result learnt.
    SetUp();
    checks = 0;
    server.requests.clear();
    server.answer = [reply = c.reply](const RecordedRequest&) { return reply; };
    ShowAndWait();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].target, "/update6/macos/newversionex.htm");
    EXPECT_TRUE(server.requests[0].body.isEmpty());
    EXPECT_EQ(controller->UpdateInfoText->text(), c.text);
    // Asks whether the button itself is hidden, whatever the state of the window around it.
    EXPECT_EQ(controller->UpdateAppButton->isVisibleTo(controller->window()), c.buttonShown);
    opened.clear();
    controller->UpdateAppButton->click();
    EXPECT_EQ(opened, c.opensOnPress);
    EXPECT_EQ(ClippedTexts(controller->window()), "");
    // The request list is not cleared before the second opening, so a repeated check makes 1 + 1 =
    // 2 requests and a remembered result leaves 1.
    server.answer = [](const RecordedRequest&) { return CannedReply::Body(R"({"version":"6.2.9"})"); };
    ShowAndWait();
    EXPECT_EQ(server.requests.size(), c.checksAgain ? 2u : 1u);
    controller->window()->close();
  }
}

TEST_F(UpdateWindowTest, ButtonsFollowTheReadingDirection) {
  server.answer = [](const RecordedRequest&) { return CannedReply::Body(R"({"version":"9"})"); };
  for (const LanguageId language : {LanguageId(0), LanguageId(7)}) {
    UseLanguage(language);
    ShowAndWait();
    // The second round reuses the controller, which already knows its result, so the layout is
    // renewed explicitly for the new language.
    controller->UpdateLanguage();
    const QRect close = controller->CloesButton->geometry();
    const QRect update = controller->UpdateAppButton->geometry();
    if (language == LanguageId(7)) {
      EXPECT_EQ(close.left(), 10);
      // QRect::right() is the last pixel inside, hence the + 1 before the gap of 10. A close
      // button at 10 that is 80 wide has right() 89, and the update button starts at 100.
      EXPECT_EQ(update.left(), close.right() + 1 + 10);
    } else {
      EXPECT_EQ(close.right() + 1, controller->ContentView->width() - 10);
      EXPECT_EQ(update.right() + 1, close.left() - 10);
    }
    EXPECT_EQ(close.top(), update.top());
    EXPECT_EQ(ClippedTexts(controller->window()), "") << static_cast<int>(language);
  }
  UseLanguage(LanguageId(0));
}

}  // namespace
