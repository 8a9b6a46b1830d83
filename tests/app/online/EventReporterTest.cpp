// The event reporter's pages against a loopback server: the decoded body of every report byte for
// byte, the waited-for and background sends, and the answers that count as failures.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "OnlineTestSupport.h"
#include "UserActionAnalysis.h"

namespace {

// Shared by the reporter and DecodeBody, which have to agree on it. Its 16 characters are the
// 128-bit key that the cipher takes.
constexpr char kKey[] = "0123456789abcdef";

// The body decoded the way the event server decodes it, with OpenSSL's own ECB and padding.
std::string DecodeBody(const QByteArray& body) {
  // The steps of the sender in reverse: the Base64 text is turned into bytes first, then
  // decrypted.
  const QByteArray encrypted = QByteArray::fromBase64(body);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // OpenSSL may ask for up to one block more room than the input while decrypting, hence the 16
  // spare bytes.
  std::string plain(static_cast<size_t>(encrypted.size()) + 16, '\0');
  int written = 0;
  int last = 0;
  // Each step runs only if the one before it succeeded. The final call writes behind the bytes
  // already written and checks the padding, so it fails on a body whose length is not a whole
  // number of blocks. The context is freed after the chain whichever step failed.
  const bool ok = EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey),
                                     nullptr) == 1 &&
                  EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written,
                                    reinterpret_cast<const unsigned char*>(encrypted.constData()),
                                    static_cast<int>(encrypted.size())) == 1 &&
                  EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &last) == 1;
  EVP_CIPHER_CTX_free(context);
  // Equal to none of the expected JSON texts, so a body that cannot be decoded shows up as a
  // failed comparison.
  if (!ok) return "<undecodable>";
  // Cuts off the spare room and the padding. A text of 20 bytes arrives as 32 encrypted ones: the
  // buffer has 48, the update writes 16, the final call 4, and 20 remain.
  plain.resize(static_cast<size_t>(written + last));
  return plain;
}

// Notes the action types passed to RequestEvent in place of the base class's own handling, so the
// tests can check when it is called.
class RecordingReporter : public UserActionAnalysis {
 public:
  RecordingReporter() : UserActionAnalysis(kKey) {}
  void RequestEvent(int32_t actionType) override { requested.push_back(actionType); }
  std::vector<int32_t> requested;
};

// The values set here are the ones spelled out in the expected JSON texts and in the upload's
// query, so a change to one of them has to be made there as well.
class EventReporterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestApplication();
    WarmUpNetwork();
  }

  void SetUp() override {
    reporter.SetDomainName(server.address().toStdString());
    reporter.SetAppId(5);
    reporter.SetOSBit(64);
    reporter.SetVersion("3.0.0");
    reporter.SetOS("Mac-12");
    reporter.SetMachineCode("0123456789abcdef");
    reporter.SetChannelCode("0");
    reporter.SetUserName("ada");
    // The hanging reply is tried once with each report, and each of those sends waits for this
    // limit.
    reporter.requestTimeoutMs = 1000;
  }

  LoopbackHttpServer server;
  RecordingReporter reporter;
};

TEST_F(EventReporterTest, EveryReportReachesItsPageAsTheStyledJsonText) {
  struct Report {
    const char* name;
    std::function<bool(UserActionAnalysis&)> send;
    const char* page;
    int32_t kind;
    const char* json;
  };
  // The texts are compared byte for byte, so they fix the alphabetical order of the keys, the
  // indent of three spaces and the newline at the end. A missing error text is sent as an empty
  // Content, whereas a missing contact leaves the Contact key out altogether.
  const std::vector<Report> reports = {
      {"error report", [](UserActionAnalysis& r) { return r.ErrorAction(std::string("boom \"quoted\"\n"), true); },
       "/error.ashx", 6,
       "{\n   \"AppId\" : 5,\n   \"Content\" : \"boom \\\"quoted\\\"\\n\",\n   \"Os\" : \"Mac-12\",\n"
       "   \"OsBit\" : 64,\n   \"Version\" : \"3.0.0\"\n}\n"},
      {"error report without text", [](UserActionAnalysis& r) { return r.ErrorAction(std::nullopt, true); },
       "/error.ashx", 6,
       "{\n   \"AppId\" : 5,\n   \"Content\" : \"\",\n   \"Os\" : \"Mac-12\",\n   \"OsBit\" : 64,\n"
       "   \"Version\" : \"3.0.0\"\n}\n"},
      {"product action", [](UserActionAnalysis& r) { return r.ProductAction(12, true); }, "/action.ashx", 12,
       "{\n   \"AppId\" : 5,\n   \"ChannelCode\" : \"0\",\n   \"MachineCode\" : \"0123456789abcdef\",\n"
       "   \"Os\" : \"Mac-12\",\n   \"OsBit\" : 64,\n   \"TypeId\" : 12,\n   \"Version\" : \"3.0.0\"\n}\n"},
      {"feedback with an empty contact",
       [](UserActionAnalysis& r) { return r.Feedback(std::string("slow scan"), std::string()); }, "/suggest.ashx", 8,
       "{\n   \"AppId\" : 5,\n   \"Contact\" : \"\",\n   \"Content\" : \"slow scan\",\n   \"Version\" : "
       "\"3.0.0\"\n}\n"},
      {"feedback without a contact", [](UserActionAnalysis& r) { return r.Feedback(std::string("x"), std::nullopt); },
       "/suggest.ashx", 8, "{\n   \"AppId\" : 5,\n   \"Content\" : \"x\",\n   \"Version\" : \"3.0.0\"\n}\n"},
      {"two events",
       [](UserActionAnalysis& r) {
         // The third argument decides Mode: false gives 1 and true gives 2. The entries keep the
         // order in which they were added.
         r.AddLog("scan", 2, false, "");
         r.AddLog("recover", 1, true, "jpg");
         return r.EventAction(true);
       },
       "/event.ashx", 5,
       "{\n   \"AppId\" : 5,\n   \"Logs\" : [\n      {\n         \"Code\" : \"scan\",\n         \"Mode\" : 1,\n"
       "         \"Times\" : 2,\n         \"Value\" : \"\"\n      },\n      {\n         \"Code\" : \"recover\",\n"
       "         \"Mode\" : 2,\n         \"Times\" : 1,\n         \"Value\" : \"jpg\"\n      }\n   ],\n"
       "   \"MachineCode\" : \"0123456789abcdef\",\n   \"OsBit\" : 64,\n   \"Username\" : \"ada\",\n"
       "   \"Version\" : \"3.0.0\"\n}\n"},
  };
  // A leading integer of 1 or more is an acknowledgement; anything else, or no answer, is not.
  const std::vector<std::pair<CannedReply, bool>> replies = {
      {CannedReply::Body("1"), true},   {CannedReply::Body("3\r\n"), true}, {CannedReply::Body("0"), false},
      {CannedReply::Body("ok"), false}, {CannedReply::Body(""), false},     {CannedReply::Hang(), false}};
  for (const Report& report : reports) {
    // Six reports with six replies make 36 sends, all through the same reporter, so nothing may be
    // left over from one send to the next.
    for (const auto& [reply, acknowledged] : replies) {
      SCOPED_TRACE(std::string(report.name) + " answered " + (reply.hang ? "never" : reply.body.toStdString()));
      server.requests.clear();
      reporter.requested.clear();
      server.answer = [reply](const RecordedRequest&) { return reply; };
      EXPECT_EQ(report.send(reporter), acknowledged);
      EXPECT_EQ(reporter.ActionType(), report.kind);
      // RequestEvent is called once, with the report's kind, after an acknowledgement, and not at
      // all after a refusal or a time-out.
      EXPECT_EQ(reporter.requested, acknowledged ? std::vector<int32_t>{report.kind} : std::vector<int32_t>{});
      // A failed report is not sent a second time.
      ASSERT_EQ(server.requests.size(), 1u);
      const RecordedRequest& request = server.requests[0];
      EXPECT_EQ(request.method, "POST");
      EXPECT_EQ(request.target, report.page);
      EXPECT_EQ(request.headers.value("content-length"), QByteArray::number(request.body.size()));
      EXPECT_EQ(DecodeBody(request.body), report.json);
      // The queue is emptied whatever the answer.
      EXPECT_EQ(reporter.QueuedLogCount(), 0u);
    }
  }
}

TEST_F(EventReporterTest, BackgroundSendsReturnAtOnceAndEmptyQueuesSendNothing) {
  // With a server that stays silent, true from a background send can only mean that the report was
  // handed over, not that it was acknowledged.
  server.answer = [](const RecordedRequest&) { return CannedReply::Hang(); };
  // With nothing queued both forms return false. The count of two requests further down shows that
  // neither sent anything.
  EXPECT_FALSE(reporter.EventAction(true));
  EXPECT_FALSE(reporter.EventAction(false));
  EXPECT_TRUE(reporter.ErrorAction(std::string("crash text"), false));
  EXPECT_TRUE(reporter.ProductAction(3, false));
  EXPECT_TRUE(WaitUntil([&] { return server.requests.size() == 2; }));
  EXPECT_EQ(server.requests[0].target, "/error.ashx");
  EXPECT_EQ(server.requests[1].target, "/action.ashx");
  EXPECT_TRUE(reporter.requested.empty());
}

TEST_F(EventReporterTest, WithoutAnEventServerEveryReportFailsAtOnce) {
  // It has the key, but SetDomainName was not called.
  UserActionAnalysis unset(kKey);
  EXPECT_FALSE(unset.Feedback(std::string("text"), std::string()));
  EXPECT_FALSE(unset.ErrorAction(std::string("text"), true));
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(EventReporterTest, FileUploadIsAMultipartPostToTheErrorFilePage) {
  TemporaryFolder folder;
  // The content begins with a zero byte, so its length of 7 has to be given.
  WriteText(folder.file("dump.bin"), std::string("\0dump\r\n", 7));
  server.answer = [](const RecordedRequest&) { return CannedReply::Body("{}"); };
  // The space shows that the values are escaped in the query, where it has to arrive as %20.
  reporter.SetVersion("3.0 beta");
  EXPECT_TRUE(reporter.DumpFileAction(folder.file("dump.bin")));
  ASSERT_TRUE(WaitUntil([&] { return server.requests.size() == 1; }));
  const RecordedRequest& request = server.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/errorfile.ashx?aid=5&v=3.0%20beta&os=Mac-12&b=64");
  const QByteArray boundary = UserActionAnalysis::kDumpFileBoundary;
  EXPECT_EQ(boundary.size(), 40);
  EXPECT_EQ(request.headers.value("content-type"), "multipart/form-data; boundary=" + boundary);
  // Each delimiter is the boundary with two dashes in front, and the closing one has two more
  // behind. The file name sent is a fixed one, not dump.bin, and the space after text/plain is
  // part of the expected bytes.
  EXPECT_EQ(request.body, "\r\n--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"File\"; filename=\"12312asdasd.tmp\"\r\n"
                              "Content-Type:text/plain \r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                              QByteArray("\0dump\r\n", 7) + "\r\n--" + boundary + "--\r\n");
}

}  // namespace
