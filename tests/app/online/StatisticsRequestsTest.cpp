// Every statistics request against a loopback server: method, path, query and body byte for
// byte, and the handling of success, failure, non-JSON and time-out answers.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <optional>

#include "../shell/SettingsTestSupport.h"
#include "LaunchSequence.h"
#include "NSStringMyExtensions.h"
#include "UserDefaults.h"
#include "NSUserAnalysis.h"
#include "OnlineTestSupport.h"

namespace {

// Each hanging case has to sit this out, so a larger value lengthens the tests directly.
constexpr int kShortTimeoutMs = 1000;

// Fixed values, so that whole queries can be compared. The two system versions differ on purpose:
// the install and activity reports send 12.5 as os=Mac12.5, the counts send 12 as winver=Mac-12.
// The processor name has spaces, parentheses and an @ to exercise the encoding.
StatisticsIdentity TestIdentity(bool international) {
  StatisticsIdentity identity;
  identity.international = international;
  identity.machineCode = "0123456789abcdef";
  identity.partner = "0";
  identity.version = "3.0.0";
  identity.sysVersion = "12";
  identity.cpuModel = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
  identity.channelAddress = "";
  identity.currentOsVersion = [] { return std::string("12.5"); };
  return identity;
}

struct Outcome {
  // Empty until the completion runs, which keeps "never called" apart from "called with false".
  std::optional<bool> value;
};

// The "t" value of a query and a check that "sign" is the MD5 of "5" and it.
QByteArray TimeAndCheckSign(const RecordedRequest& request) {
  QByteArray time;
  QByteArray sign;
  // A missing pair leaves its value empty and fails the checks below. The order of the pairs plays
  // no part here; the callers compare the whole query for that.
  for (const QByteArray& pair : request.query().split('&')) {
    if (pair.startsWith("t=")) time = pair.mid(2);
    if (pair.startsWith("sign=")) sign = pair.mid(5);
  }
  EXPECT_FALSE(time.isEmpty());
  EXPECT_EQ(sign.toStdString(), MyExtensions::md5("5" + time.toStdString()));
  return time;
}

struct ReplyCase {
  const char* name;
  CannedReply reply;
  // What the completion is expected to receive, not whether the HTTP exchange itself went through.
  bool expected;
};

// Googletest builds a new fixture for each test, so each starts with its own server, port and
// empty request list, while the application and the network warm-up are shared by the suite.
class StatisticsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestApplication();
    // Comes before any timed request: otherwise loading the network stack would eat into the
    // one-second time-out and an ordinary reply could count as a failure.
    WarmUpNetwork();
  }

  // Sends through `send` against the server answering `reply`; the completion's value, if any.
  std::optional<bool> Run(const CannedReply& reply, const std::function<void(NSUserAnalysis&, BoolCompletion)>& send,
                          bool international, bool liveServerInternational, int waitMs = 3000) {
    // The reply is captured by value, because the handler stays in the fixture's server after this
    // call has returned.
    server.answer = [reply](const RecordedRequest&) { return reply; };
    OnlineSettings settings = SettingsFor(server.address());
    // The other server is unreachable: a request sent there never arrives here.
    (liveServerInternational ? settings.StatisticsServer : settings.InternationalStatisticsServer) = kDeadAddress;
    NSUserAnalysis analysis(settings, TestIdentity(international));
    analysis.requestTimeoutMs = kShortTimeoutMs;
    Outcome outcome;
    // Compared with the count afterwards, so Run also works when the caller has not cleared the
    // earlier requests.
    const size_t before = server.requests.size();
    send(analysis, [&outcome](bool success) { outcome.value = success; });
    // A handler that must not be called is given its time once the request has arrived: a busy
    // machine may take longer than that to send it.
    WaitUntil([&] { return outcome.value.has_value() || server.requests.size() > before; }, 10000);
    // The second wait starts once the request is in or the completion has run. The default of 3000
    // ms outlasts the request's time-out of 1000 ms, so a hanging server still gets its failure
    // reported. If the time runs out first, the result stays empty.
    WaitUntil([&] { return outcome.value.has_value(); }, waitMs);
    return outcome.value;
  }

  LoopbackHttpServer server;
};

// Runs both reports for both editions against nine replies, 36 exchanges in all. The live server
// is the one of the edition under test, so a report sent to the other edition's address would
// never be recorded.
TEST_F(StatisticsTest, InstallAndActivityReportsOfBothEditions) {
  struct Family {
    int type;
    std::function<void(NSUserAnalysis&, BoolCompletion)> send;
  };
  const std::vector<Family> families = {
      {1, [](NSUserAnalysis& a, BoolCompletion c) { a.AppUploadInstall(std::move(c)); }},
      {3, [](NSUserAnalysis& a, BoolCompletion c) { a.AppUploadActivate(std::move(c)); }}};
  // The body alone decides: it must be exactly 1 once surrounding white space is gone. "10" guards
  // against a mere prefix match, and the 500 reply with body "1" still counts as success because
  // the status is not considered.
  const std::vector<ReplyCase> replies = {
      {"one", CannedReply::Body("1"), true},   {"one and line end", CannedReply::Body(" 1\n"), true},
      {"zero", CannedReply::Body("0"), false}, {"two", CannedReply::Body("2"), false},
      {"ten", CannedReply::Body("10"), false}, {"true", CannedReply::Body("true"), false},
      {"empty", CannedReply::Body(""), false}, {"server error", CannedReply{500, "1", false}, true},
      {"time-out", CannedReply::Hang(), false}};
  for (const Family& family : families) {
    for (const bool international : {false, true}) {
      for (const ReplyCase& reply : replies) {
        SCOPED_TRACE(std::string(reply.name) + " type " + std::to_string(family.type) +
                     (international ? " international" : " domestic"));
        server.requests.clear();
        EXPECT_EQ(Run(reply.reply, family.send, international, international), reply.expected);
        ASSERT_EQ(server.requests.size(), 1u);
        const RecordedRequest& request = server.requests[0];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path(), "/api/quarnix/softInstallData");
        // The time is not known beforehand, so it is taken from the request, checked against the
        // signature, and put back into the expected query.
        const QByteArray time = TimeAndCheckSign(request);
        EXPECT_EQ(time.size(), 13);  // milliseconds
        EXPECT_EQ(request.query().toStdString(),
                  "product_id=5&type=" + std::to_string(family.type) +
                      "&os_bit=64&partner_id=0&version=3.0.0&uid=0123456789abcdef&os=Mac12.5"
                      "&adid=0&t=" +
                      time.toStdString() + "&sign=" + MyExtensions::md5("5" + time.toStdString()));
        EXPECT_TRUE(request.body.isEmpty());
      }
    }
  }
}

// Unlike the install and activity reports, these three requests expect a JSON object, carry the
// time in seconds and go to one server whatever the edition.
TEST_F(StatisticsTest, CountsGoToTheDomesticServerWithAnEncodedProcessorName) {
  struct Count {
    const char* path;
    std::function<void(NSUserAnalysis&, BoolCompletion)> send;
  };
  const std::vector<Count> counts = {
      {"/api/mac/installationQuantity", [](NSUserAnalysis& a, BoolCompletion c) { a.AppInstalled(std::move(c)); }},
      {"/api/mac/activityLog", [](NSUserAnalysis& a, BoolCompletion c) { a.AppActive(std::move(c)); }},
      {"/api/mac/exitLog", [](NSUserAnalysis& a, BoolCompletion c) { a.AppCrash(std::move(c)); }}};
  // Success needs an object whose code is 1, as a number or as text. A bare 1, which satisfies the
  // install and activity reports, is a failure here, and so is an array. In contrast to the crash
  // file upload, replies that are not JSON do call the completion, with false.
  const std::vector<ReplyCase> replies = {{"code 1", CannedReply::Body(R"({"code":1})"), true},
                                          {"code text 1", CannedReply::Body(R"({"code":"1","msg":"ok"})"), true},
                                          {"code 0", CannedReply::Body(R"({"code":0})"), false},
                                          {"no code", CannedReply::Body(R"({"msg":"x"})"), false},
                                          {"bare number", CannedReply::Body("1"), false},
                                          {"array", CannedReply::Body("[1]"), false},
                                          {"not JSON", CannedReply::Body("<html>1</html>"), false},
                                          {"time-out", CannedReply::Hang(), false}};
  for (const Count& count : counts) {
    for (const ReplyCase& reply : replies) {
      // Either edition counts at the domestic server.
      const bool international = reply.expected;
      SCOPED_TRACE(std::string(count.path) + " " + reply.name);
      server.requests.clear();
      EXPECT_EQ(Run(reply.reply, count.send, international, false), reply.expected);
      ASSERT_EQ(server.requests.size(), 1u);
      const RecordedRequest& request = server.requests[0];
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(request.path(), count.path);
      const QByteArray time = TimeAndCheckSign(request);
      EXPECT_EQ(time.size(), 10);  // seconds
      // Spaces are dropped from the processor name before the rest is percent-encoded: "CPU @
      // 3.20GHz" becomes "CPU%403.20GHz", and "(R)" becomes "%28R%29". An empty downurl is still
      // sent as a pair.
      EXPECT_EQ(request.query().toStdString(),
                "t=" + time.toStdString() +
                    "&product_id=5&uid=0123456789abcdef&winver=Mac-12"
                    "&cpu=Intel%28R%29Core%28TM%29i7-8700CPU%403.20GHz&version=3.0.0&partner_id=0"
                    "&downurl=&sign=" +
                    MyExtensions::md5("5" + time.toStdString()));
    }
  }
}

TEST_F(StatisticsTest, CrashFileUploadIsOneMultipartPost) {
  TemporaryFolder folder;
  const std::string report = folder.file("20261214-101500.crash");
  // The line end and the control bytes inside the report must arrive unchanged. The space after
  // \x02 also ends the escape: without it the b of "bytes" would be read as another hex digit.
  WriteText(report, "Thread 0 Crashed\r\n\x01\x02 bytes");
  const std::string empty = folder.file("empty.crash");
  WriteText(empty, "");
  // These two fields lead the body in each file case. The boundary is a fixed string, so the whole
  // body can be compared, and the key is the one SettingsFor fills in.
  const QByteArray head =
      "--unique-consistent-string\r\nContent-Disposition: form-data; name=UPLOADCARE_PUB_KEY\r\n\r\npubkey1234567\r\n"
      "--unique-consistent-string\r\nContent-Disposition: form-data; name=UPLOADCARE_STORE\r\n\r\n1\r\n";
  const QByteArray filePart = "--unique-consistent-string\r\nContent-Disposition: form-data; name=file; filename=";
  struct FileCase {
    const char* name;
    std::string path;
    QByteArray body;
  };
  // The file name in the form comes from the first argument of AppCrashFile, not from the path, so
  // empty.crash is still sent as 20261214-101500.crash. An empty file keeps its part with no
  // content, while an unreadable one drops the part and the request goes out with the two fields
  // alone.
  const std::vector<FileCase> files = {
      {"report", report,
       head + filePart +
           "20261214-101500.crash\r\nContent-Type: text/html\r\n\r\nThread 0 Crashed\r\n\x01\x02 bytes\r\n" +
           "--unique-consistent-string--\r\n"},
      {"empty file", empty,
       head + filePart + "20261214-101500.crash\r\nContent-Type: text/html\r\n\r\n\r\n" +
           "--unique-consistent-string--\r\n"},
      {"unreadable file", folder.file("missing.crash"), head + "--unique-consistent-string--\r\n"}};
  // JSON objects reach the handler with their "code"; anything else never calls it.
  const std::vector<std::pair<CannedReply, std::optional<bool>>> replies = {
      {CannedReply::Body(R"({"code":1})"), true},  {CannedReply::Body(R"({"code":true})"), true},
      {CannedReply::Body(R"({"code":0})"), false}, {CannedReply::Body(R"({"msg":"x"})"), false},
      {CannedReply::Body("ok"), std::nullopt},     {CannedReply::Body("1"), std::nullopt},
      {CannedReply::Hang(), std::nullopt}};
  for (const FileCase& file : files) {
    for (const auto& [reply, expected] : replies) {
      SCOPED_TRACE(std::string(file.name) + " answered " + reply.body.toStdString());
      server.requests.clear();
      // A handler that must not be called gets the time to be called all the same (past the time-out).
      const int waitMs = expected ? 3000 : reply.hang ? kShortTimeoutMs + 500 : 300;
      const auto result = Run(
          reply,
          [&](NSUserAnalysis& a, BoolCompletion c) {
            a.AppCrashFile("20261214-101500.crash", file.path, std::move(c));
          },
          false, false, waitMs);
      EXPECT_EQ(result, expected);
      ASSERT_EQ(server.requests.size(), 1u);
      const RecordedRequest& request = server.requests[0];
      EXPECT_EQ(request.method, "POST");
      EXPECT_EQ(request.path(), "/api/mac/uploadQiniu");
      const QByteArray time = TimeAndCheckSign(request);
      EXPECT_EQ(request.query().toStdString(), "t=" + time.toStdString() + "&product_id=5&uid=0123456789abcdef&sign=" +
                                                   MyExtensions::md5("5" + time.toStdString()));
      EXPECT_EQ(request.headers.value("content-type"), "multipart/form-data; boundary=unique-consistent-string");
      // The announced length has to cover everything, including the closing boundary line; the
      // loopback server relies on it to know where the body ends.
      EXPECT_EQ(request.headers.value("content-length"), QByteArray::number(file.body.size()));
      EXPECT_EQ(request.body.toStdString(), file.body.toStdString());
    }
  }
}

// The address has a scheme but no host, so nothing can be sent, and the completion must still be
// called, with false. A caller waiting for the answer is thus never left hanging.
TEST_F(StatisticsTest, AnAddressThatIsNoUrlFailsLikeNoNetwork) {
  OnlineSettings settings;
  settings.StatisticsServer = "http://";
  NSUserAnalysis analysis(settings, TestIdentity(false));
  std::optional<bool> installed;
  analysis.AppInstalled([&](bool success) { installed = success; });
  EXPECT_TRUE(WaitUntil([&] { return installed.has_value(); }));
  EXPECT_EQ(installed, false);
}

// A path is added to the server's address without its trailing slashes; the scheme's own stay, so
// an address without a host is still one (no name made up from the scheme is looked up).
TEST(ServerBase, KeepsTheSchemeAndDropsTrailingSlashes) {
  const struct {
    const char* server;
    const char* base;
  } cases[] = {{"stats.example.org/", "http://stats.example.org"},
               {"https://stats.example.org//", "https://stats.example.org"},
               {"http://127.0.0.1:9", "http://127.0.0.1:9"},
               {"http://", "http://"},
               {"https:///", "https://"}};
  for (const auto& c : cases) EXPECT_EQ(ServerBase(c.server).toStdString(), c.base) << c.server;
  EXPECT_TRUE(QUrl(ServerBase("http://") + "/api/mac/activityLog?t=1").host().isEmpty());
}

TEST_F(StatisticsTest, StartUpReportsStoreWhatTheServersAcknowledged) {
  // The domestic counts acknowledge, the install and activity reports of the edition refuse.
  server.answer = [](const RecordedRequest& request) {
    return request.path().startsWith("/api/mac/") ? CannedReply::Body(R"({"code":1})") : CannedReply::Body("0");
  };
  TemporaryFolder folder;
  foundation::NSUserDefaults defaults(folder.file("defaults.plist"));
  Configuration configuration(TestConfigurationSources(defaults, folder));
  // The analysis below is set up as domestic, so the configuration has to agree before the stored
  // flags mean anything.
  ASSERT_FALSE(configuration.International());
  NSUserAnalysis analysis(SettingsFor(server.address()), TestIdentity(false));
  UpInstallation(configuration, analysis);
  UpActive(configuration, analysis);
  // Each of the two calls sends one count and one report, which makes four requests.
  ASSERT_TRUE(WaitUntil([&] { return server.requests.size() == 4; }));
  // The server records a request before it writes the reply, so four recorded requests do not yet
  // mean that the acknowledgements have been stored. The event loop has to run on until both flags
  // are set.
  WaitUntil([&] { return configuration.isStatInstallation() && configuration.isStatActive(); });
  EXPECT_TRUE(configuration.isStatInstallation());
  EXPECT_TRUE(configuration.isStatActive());
  // The reports were answered with 0, so their own flags stay unset although the counts sent
  // alongside them succeeded.
  EXPECT_FALSE(configuration.isStatNewInstallation());
  EXPECT_FALSE(configuration.isStatNewActive());
  std::vector<std::string> paths;
  for (const RecordedRequest& request : server.requests) paths.push_back(request.path().toStdString());
  // The requests travel over separate connections and may arrive in any order, so the paths are
  // sorted before the comparison.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/mac/activityLog", "/api/mac/installationQuantity",
                                             "/api/quarnix/softInstallData", "/api/quarnix/softInstallData"}));
  // The next start repeats only what was not acknowledged.
  server.requests.clear();
  UpInstallation(configuration, analysis);
  UpActive(configuration, analysis);
  ASSERT_TRUE(WaitUntil([&] { return server.requests.size() == 2; }));
  // A condition that never holds makes this a 200 ms pause with the event loop running, which
  // gives a surplus third request time to arrive before the count is checked again.
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(server.requests.size(), 2u);
  for (const RecordedRequest& request : server.requests) EXPECT_EQ(request.path(), "/api/quarnix/softInstallData");
}

}  // namespace
