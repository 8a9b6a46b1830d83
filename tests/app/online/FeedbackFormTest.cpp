// The feedback form: its token, its two requests against a loopback server byte for byte, the
// server's answers, and the picture slots; and the older feedback window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QImageReader>
#include <atomic>
#include <chrono>
#include <thread>

#include "FeedbackSubmission.h"
#include "NSWindowControllerFeedback.h"
#include "NSWindowControllerNewFeedback.h"
#include "OnlineTestSupport.h"
#include "PayloadEncoder.h"
#include "UserActionAnalysis.h"

namespace {

constexpr char kSecret[] = "0123456789abcdef0123456789abcdef";
// Given out by the loopback server as its time. It comes back in the ts field, in the token and in
// the names of the pictures.
constexpr char kServerTime[] = "1702854080";

TEST(FeedbackToken, DigestOfTheFixedFieldsTheTimeAndTheSecret) {
  // printf '%s' "5<type>0<time><secret>" | md5sum
  EXPECT_EQ(feedback::Token(1, kServerTime, kSecret), "65e89c6aed9a084219aa284a1ace1f56");
  // For type 3 the digested text is 5301702854080 followed by the secret. The submission test
  // expects this same digest in its token field.
  EXPECT_EQ(feedback::Token(3, kServerTime, kSecret), "1056f6ec200a5b8dc9aaf47bbf5135d8");
  EXPECT_EQ(feedback::Token(4, kServerTime, kSecret), "5ad58b8bbb0c52be1e2bb03c481015f0");
}

TEST(FeedbackPictures, LongerSideAtMost1080) {
  // The longer side is brought to 1080 and the other follows: 4000 by 3000 is scaled by 0.27,
  // which gives 1080 by 810. A picture that already fits keeps its size and is not enlarged.
  const std::vector<std::pair<QSize, QSize>> sizes = {{{4000, 3000}, {1080, 810}},
                                                      {{3000, 4000}, {810, 1080}},
                                                      {{800, 600}, {800, 600}},
                                                      {{1080, 1080}, {1080, 1080}},
                                                      {{2000, 2000}, {1080, 1080}}};
  for (const auto& [source, sent] : sizes) {
    EXPECT_EQ(feedback::SentSize(source), sent);
  }
  QImage image(4000, 3000, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const QByteArray jpeg = feedback::imageTo1080(image);
  EXPECT_LE(jpeg.size(), feedback::kMaxPictureBytes);
  // Naming the format makes the decoding fail if the bytes are anything but a JPEG.
  EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(1080, 810));
}

TEST(FeedbackRandom, StaysInItsRange) {
  // Both ends belong to the range. The numbers are random, so a pass shows that no draw of this
  // run left the range, not that each value can occur.
  for (int i = 0; i < 2000; ++i) {
    const int32_t r = feedback::getRandomNumber(1000, 9999);
    ASSERT_GE(r, 1000);
    ASSERT_LE(r, 9999);
  }
}

// Each test starts with an open, empty form, three picture files on disk and a server that has no
// answer set yet. A submission takes two requests, first /time and then /order, so tests choose
// the answer by path or leave both silent.
class FeedbackFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseLanguage(LanguageId(0));
    WarmUpNetwork();
  }

  void SetUp() override {
    form = std::make_unique<NSWindowControllerNewFeedback>(server.address().toStdString(), kSecret);
    // Bounds each of the two requests in the time-out cases; the test of the sending state raises
    // it.
    form->requestTimeoutMs = 1000;
    // The sizes differ so that a picture can be told by its size later on. Only the first is
    // larger than 1080 and has to be scaled before it is sent.
    for (const auto& [name, size] : std::vector<std::pair<const char*, QSize>>{
             {"wide.png", {4000, 3000}}, {"small.jpg", {800, 600}}, {"tall.png", {300, 400}}}) {
      QImage image(size, QImage::Format_RGB32);
      image.fill(QColor(40, 120, 200));
      image.save(QString::fromStdString(folder.file(name)));
      pictures << QString::fromStdString(folder.file(name));
    }
    form->Show(nullptr);
  }

  void TearDown() override { form->window()->close(); }

  // The form answered with `order` after the server time.
  void AnswerWith(const CannedReply& order) {
    // The reply is copied into the callback, which outlives this call and the caller's temporary.
    server.answer = [order](const RecordedRequest& request) {
      return request.path() == "/time" ? CannedReply::Body(kServerTime) : order;
    };
  }

  TemporaryFolder folder;
  QStringList pictures;
  LoopbackHttpServer server;
  std::unique_ptr<NSWindowControllerNewFeedback> form;
};

TEST_F(FeedbackFormTest, SubmissionIsTheServerTimeThenOneSignedMultipartPost) {
  // Supplies the chosen files directly, so no file chooser has to be operated.
  form->choosePictures = [this] { return QStringList{pictures[0], pictures[1]}; };
  form->AddPhoto1BtEvent(0);
  ASSERT_EQ(form->SelectImageArr.size(), 2);
  // The type sent is one more than the button's number: this button gives typeid 3, and the third
  // one gives 4. A fresh form stands at 1.
  form->SelectType2BtEvent();
  // Quotes and Chinese characters have to arrive as plain UTF-8 without escaping, while the CR LF
  // has to arrive as a single newline.
  form->ContentTextField->setPlainText(QString::fromUtf8("扫描太慢 \"quoted\"\r\nline"));
  AnswerWith(CannedReply::Body(R"({"result":1})"));
  form->SubmitBtEvent();
  ASSERT_TRUE(WaitUntil([&] { return server.requests.size() == 2; }));
  const RecordedRequest& time = server.requests[0];
  const RecordedRequest& order = server.requests[1];
  EXPECT_EQ(time.method, "GET");
  EXPECT_EQ(time.path(), "/time");
  EXPECT_EQ(order.method, "POST");
  EXPECT_EQ(order.path(), "/order");
  const int random = time.query().toInt();
  EXPECT_GE(random, 1000);
  EXPECT_LE(random, 9999);
  // The random number is drawn once per submission and sent with both requests.
  EXPECT_EQ(order.query(), time.query());
  EXPECT_EQ(order.headers.value("content-type"), "multipart/form-data; boundary=BOUNDARY");
  EXPECT_EQ(order.headers.value("content-length"), QByteArray::number(order.body.size()));

  const auto field = [](const char* name, const QByteArray& value) {
    return "--BOUNDARY\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n" + value + "\r\n";
  };
  // The order of the fields is fixed by this comparison, and the empty ones, mobile and code, are
  // sent too rather than left out.
  const QByteArray fields = field("appid", "5") + field("typeid", "3") + field("mobile", "") +
                            field("content", QString::fromUtf8("扫描太慢 \"quoted\"\nline").toUtf8()) +
                            field("code", "") + field("m", "0") + field("ts", kServerTime) +
                            field("token", "1056f6ec200a5b8dc9aaf47bbf5135d8");
  ASSERT_TRUE(order.body.startsWith(fields)) << order.body.left(fields.size() + 40).toStdString();
  // Then the two pictures, named after the server time and their number, at their sent sizes.
  QByteArray rest = order.body.mid(fields.size());
  const std::vector<QSize> sentSizes = {{1080, 810}, {800, 600}};
  for (int n = 1; n <= 2; ++n) {
    const QByteArray head = "--BOUNDARY\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" +
                            QByteArray(kServerTime) + QByteArray::number(n) + ".jpg\"\r\n\r\n";
    ASSERT_TRUE(rest.startsWith(head)) << n;
    // The search starts behind the head, so it finds the delimiter that follows the picture's
    // data. Its position is where the data ends.
    const qsizetype end = rest.indexOf("\r\n--BOUNDARY", head.size());
    ASSERT_GT(end, 0);
    EXPECT_EQ(QImage::fromData(rest.mid(head.size(), end - head.size()), "JPEG").size(), sentSizes[n - 1]);
    // Skips only the CR LF, so the rest begins with the next delimiter, as the next head or the
    // closing line expects.
    rest = rest.mid(end + 2);
  }
  // Nothing but the closing delimiter may remain, which rules out a third picture or a trailing
  // field.
  EXPECT_EQ(rest, "--BOUNDARY--\r\n");

  EXPECT_EQ(DismissAlert(form->window()), QString("Thank you. Your feedback was sent."));
  EXPECT_FALSE(form->window()->isVisible());
}

TEST_F(FeedbackFormTest, AnswersThatKeepTheFormOpen) {
  struct Case {
    const char* name;
    CannedReply time;
    CannedReply order;
    QString message;
    size_t requests;
  };
  // A msg from the server is shown as it came; a refusal without one, or an answer that is no
  // JSON, gives an empty message. Without a server time the order is not posted, because its ts
  // and token depend on that time, so only one request is counted.
  const std::vector<Case> cases = {
      {"refused", CannedReply::Body(kServerTime), CannedReply::Body(R"({"result":0,"msg":"x"})"), "x", 2},
      {"refused without a message", CannedReply::Body(kServerTime), CannedReply::Body(R"({"result":0})"), "", 2},
      {"not JSON", CannedReply::Body(kServerTime), CannedReply::Body("<html>"), "", 2},
      {"post times out", CannedReply::Body(kServerTime), CannedReply::Hang(),
       "The network connection was lost. Please try again.", 2},
      {"no server time", CannedReply::Hang(), CannedReply(), "The network connection was lost. Please try again.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.requests.clear();
    server.answer = [&c](const RecordedRequest& request) { return request.path() == "/time" ? c.time : c.order; };
    form->SelectType3BtEvent();
    form->ContentTextField->setPlainText("still slow");
    form->SubmitBtEvent();
    // The wait is longer than the request limit of 1000 ms, so the time-out cases reach their
    // message as well.
    EXPECT_EQ(DismissAlert(form->window(), 4000), c.message);
    EXPECT_EQ(server.requests.size(), c.requests);
    EXPECT_TRUE(form->window()->isVisible());
    // The text and the type survive a failure, so the user can submit again without typing anew.
    EXPECT_EQ(form->ContentTextField->toPlainText(), "still slow");
    EXPECT_EQ(form->nSelectType, 4);
  }
  server.requests.clear();
  form->ContentTextField->clear();
  form->SubmitBtEvent();
  EXPECT_EQ(DismissAlert(form->window()), QString("Please describe your problem or suggestion."));
  // An empty text is refused before the server is asked even for its time.
  EXPECT_TRUE(server.requests.empty());
}

// Submit returns at once: while the server keeps silent the form takes input and Submit shows
// that it is sending (a second click sends nothing more); the answer then restores it.
TEST_F(FeedbackFormTest, SubmitKeepsTheFormUsableAndShowsThatItIsSending) {
  server.answer = [](const RecordedRequest&) { return CannedReply::Hang(); };
  // Long enough that a busy machine's Submit stays far below it, which one that waits would not.
  form->requestTimeoutMs = 5000;
  form->ContentTextField->setPlainText("slow");
  QElapsedTimer clock;
  clock.start();
  form->SubmitBtEvent();
  // Half of the limit is 2500 ms. A Submit that waited for the silent server would take the full
  // 5000.
  EXPECT_LT(clock.elapsed(), form->requestTimeoutMs / 2);
  EXPECT_TRUE(form->isSending());
  EXPECT_FALSE(form->SubmitBt->isEnabled());
  EXPECT_EQ(form->SubmitBt->text(), QString("Sending…"));
  // Makes sure the first request is out before the second click, so that the click meets a
  // submission under way.
  ASSERT_TRUE(WaitUntil([&] { return server.requests.size() == 1; }));
  form->SubmitBtEvent();
  // Typing reaches the form while the request is out.
  form->ContentTextField->moveCursor(QTextCursor::End);
  // Sent straight to the field, so the test does not depend on the window having the keyboard
  // focus. The cursor was moved to the end because setPlainText leaves it at the start.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(form->ContentTextField, &key);
  EXPECT_EQ(form->ContentTextField->toPlainText(), "slowx");
  EXPECT_EQ(DismissAlert(form->window(), 60000), QString("The network connection was lost. Please try again."));
  // Still only the request for the time: the second click added none, and no order followed the
  // time-out.
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_FALSE(form->isSending());
  EXPECT_TRUE(form->SubmitBt->isEnabled());
  EXPECT_EQ(form->SubmitBt->text(), QString("Submit"));
}

TEST_F(FeedbackFormTest, PictureSlots) {
  // Asks whether each button would show within the form, which does not depend on the form itself
  // being on the screen.
  const auto visible = [&](const std::array<NSButton*, 5>& buttons) {
    std::vector<bool> shown;
    for (NSButton* button : buttons) shown.push_back(button->isVisibleTo(form->window()));
    return shown;
  };
  // The rule behind the lists in this test: with n pictures the first n slots show them, the next
  // one shows the add symbol as long as n is below five, and n delete buttons are visible.
  EXPECT_EQ(visible(form->SelectPhotoBt), (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(visible(form->DeletePhotoBt), (std::vector<bool>{false, false, false, false, false}));
  form->choosePictures = [this] { return pictures; };
  form->AddPhoto1BtEvent(0);
  EXPECT_EQ(form->SelectImageArr.size(), 3);
  // Three more would make six: none is added and the message counts the two that fit.
  form->AddPhoto1BtEvent(3);
  // Five slots less the three taken leave two. The selection is refused as a whole instead of
  // being cut down to what fits.
  EXPECT_EQ(DismissAlert(form->window()), QString("You can add 2 more pictures."));
  EXPECT_EQ(form->SelectImageArr.size(), 3);
  // A chosen file that cannot be opened adds nothing and says why.
  form->choosePictures = [this] {
    return QStringList{pictures[2], QString::fromStdString(folder.file("missing.png"))};
  };
  form->AddPhoto1BtEvent(3);
  EXPECT_EQ(DismissAlert(form->window()), QString("Reason: the system reported “No such file or directory”."));
  // The readable file of the pair was added although the other failed.
  ASSERT_EQ(form->SelectImageArr.size(), 4);
  EXPECT_EQ(visible(form->SelectPhotoBt), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(visible(form->DeletePhotoBt), (std::vector<bool>{true, true, true, true, false}));
  // Removing the second closes up the rest; pressing a picture removes it too.
  const QSize third = form->SelectImageArr[2].size();
  form->DeletePhotoBtEvent(1);
  ASSERT_EQ(form->SelectImageArr.size(), 3);
  // The removed picture and the one behind it differ in size, so the size shows which of them now
  // stands second.
  EXPECT_EQ(form->SelectImageArr[1].size(), third);
  EXPECT_EQ(visible(form->SelectPhotoBt), (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(visible(form->DeletePhotoBt), (std::vector<bool>{true, true, true, false, false}));
  form->AddPhoto1BtEvent(0);
  EXPECT_EQ(form->SelectImageArr.size(), 2);
  // With two pictures there is nothing at index 4, and the call has to leave the list alone.
  form->DeletePhotoBtEvent(4);
  EXPECT_EQ(form->SelectImageArr.size(), 2);
  // A cancelled chooser changes nothing; five pictures leave no add symbol.
  form->choosePictures = [] { return QStringList(); };
  form->AddPhoto1BtEvent(2);
  EXPECT_EQ(form->SelectImageArr.size(), 2);
  form->choosePictures = [this] { return pictures; };
  form->AddPhoto1BtEvent(2);
  // Two and three make exactly five, the largest number that is accepted.
  EXPECT_EQ(form->SelectImageArr.size(), 5);
  EXPECT_EQ(visible(form->DeletePhotoBt), (std::vector<bool>{true, true, true, true, true}));
  // Opening again starts a fresh form.
  form->Show(nullptr);
  EXPECT_TRUE(form->SelectImageArr.isEmpty());
  EXPECT_EQ(form->nSelectType, 1);
  EXPECT_EQ(visible(form->SelectPhotoBt), (std::vector<bool>{true, false, false, false, false}));
}

// A picked FIFO, device or folder is refused at once with its reason, and the pictures beside it
// are taken: the window never waits on an open.
TEST_F(FeedbackFormTest, APickedFileThatIsNoRegularFileIsRefusedAtOnce) {
  // Opening a FIFO for reading blocks until a writer opens it too, so a form that opened the file
  // before checking its kind would hang here.
  const std::string fifo = folder.file("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Only a fault waits: then a writer lets each blocked open go, and the test fails.
  std::atomic<bool> added{false};
  std::atomic<bool> waitedOn{false};
  // Runs beside the form's call and steps in after 200 rounds of 100 ms, about 20 seconds. Until
  // it is joined no ASSERT may leave the test, since destroying a thread that is still joinable
  // ends the process.
  std::thread release([&] {
    for (int tenths = 0; !added; ++tenths) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (tenths < 200) continue;
      waitedOn = true;
      // Without blocking, this open fails when nobody is waiting to read, so the loop goes on and
      // can still see `added`.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
  });
  form->choosePictures = [&] {
    // The good picture comes last, so it is added only if the three refusals before it do not end
    // the selection.
    return QStringList{QString::fromStdString(fifo), "/dev/zero", QString::fromStdString(folder.path()), pictures[2]};
  };
  form->AddPhoto1BtEvent(0);
  added = true;
  // Returns only because `added` was set first; the loop has no other way out.
  release.join();
  EXPECT_FALSE(waitedOn);
  // Three files were refused, and this message names the first of them.
  EXPECT_EQ(DismissAlert(form->window()), QString("“pipe.png” is not a regular file."));
  EXPECT_EQ(form->SelectImageArr.size(), 1);
}

// The window sends through a UserActionAnalysis, so its domain, application number and version are
// set before the window is shown. Messages are collected in a list instead of being displayed,
// which leaves nothing to dismiss.
class OldFeedbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseLanguage(LanguageId(0));
    WarmUpNetwork();
  }

  void SetUp() override {
    reporter.SetDomainName(server.address().toStdString());
    reporter.SetAppId(5);
    reporter.SetVersion("3.0.0");
    window.showMessage = [this](const QString& text) { messages << text; };
    window.Show(nullptr);
  }

  LoopbackHttpServer server;
  UserActionAnalysis reporter{"0123456789abcdef"};
  // Built from `reporter`, which therefore has to be declared above it.
  NSWindowControllerFeedback window{reporter};
  QStringList messages;
};

TEST_F(OldFeedbackTest, SubmitSendsTextAndContactAndReportsTheAnswer) {
  window.SubmitButtonEvent();
  EXPECT_EQ(messages, QStringList{"Please describe your problem or suggestion."});
  EXPECT_TRUE(server.requests.empty());

  messages.clear();
  server.answer = [](const RecordedRequest&) { return CannedReply::Body("0"); };
  window.Content->setPlainText("crash on start");
  window.SubmitButtonEvent();
  // Checked right after the call without waiting: this window's Submit returns only once the
  // answer is known, unlike that of the newer form.
  EXPECT_EQ(messages, QStringList{"Your feedback could not be sent. Please try again later."});
  EXPECT_TRUE(window.window()->isVisible());
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].target, "/suggest.ashx");
  // Compared in its encoded form, with the same key the reporter was given. A contact left blank
  // is sent as an empty string, not left out.
  EXPECT_EQ(server.requests[0].body.toStdString(),
            EncryEncode("{\n   \"AppId\" : 5,\n   \"Contact\" : \"\",\n   \"Content\" : \"crash on start\",\n"
                        "   \"Version\" : \"3.0.0\"\n}\n",
                        "0123456789abcdef"));

  messages.clear();
  server.answer = [](const RecordedRequest&) { return CannedReply::Body("1"); };
  // The text is not set again: the refused attempt left it in the window, and this submission
  // sends it with the contact added.
  window.Contact->setText("ada@example.com");
  window.SubmitButtonEvent();
  EXPECT_EQ(messages, QStringList{"Thank you. Your feedback was sent."});
  EXPECT_FALSE(window.window()->isVisible());
  EXPECT_EQ(ClippedTexts(window.window()), "");
}

}  // namespace
