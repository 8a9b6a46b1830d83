// The preview and thumbnail clients against an in-test service: which request a found file goes
// out as, what the handler gets of each kind of answer, and that a request outstanding when the
// service is lost still ends (with nil values).
#include "FakeScanService.h"
#include "NSFilePreviewManager.h"
#include "NSFileThumbnailsManager.h"
#include "QtTestLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <set>

namespace {

PreviewBytes Bytes(const std::string& text) { return PreviewBytes(text.begin(), text.end()); }

// Pictures are data starting with "IMG" or "JPG".
class FileRequests : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    saved = CurrentPreviewImageCodec();
    CurrentPreviewImageCodec() = {
        [](const PreviewBytes& data) { return data.size() >= 3 && (data[0] == 'I' || data[0] == 'J'); }};
  }
  void TearDown() override {
    CurrentPreviewImageCodec() = saved;
    std::lock_guard lock(service.state->mutex);
    service.state->heldReplies.clear();
  }
  void Answer(std::optional<std::string> data, std::optional<std::string> text) {
    std::lock_guard lock(service.state->mutex);
    service.state->fileData = data ? std::optional<PreviewBytes>(Bytes(*data)) : std::nullopt;
    service.state->fileText = std::move(text);
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(service.state->mutex);
    return service.state->fileRequests;
  }

  struct Got {
    std::mutex mutex;
    int calls = 0;
    std::optional<std::string> image, text;
  };
  FileImageHandler Into(const std::shared_ptr<Got>& got) {
    return [got](std::optional<PreviewBytes> image, std::optional<std::string> text) {
      std::lock_guard lock(got->mutex);
      ++got->calls;
      if (image) got->image = std::string(image->begin(), image->end());
      got->text = std::move(text);
    };
  }
  static int Calls(const std::shared_ptr<Got>& got) {
    std::lock_guard lock(got->mutex);
    return got->calls;
  }

  PreviewImageCodec saved;
  TemporaryRuntime runtime;
  FakeScanService service{runtime};
  FileRequestVolume volume{"disk2s1", "/media/x/", "msdos", "MS-DOS (FAT32)", 2};
};

NSFileDataPtr DeletedFile() {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = "a.jpg";
  return NSFileData::CreateForm(record);
}

NSFileDataPtr CarvedFile() {
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->Extname = "jpg";
  NSFileDataPtr file = NSFileData::CreateDeep(record, "/所有路径/jpg");
  file->setFileName("file000017.jpg");
  return file;
}

struct AnswerCase {
  const char* label;
  bool thumbnail;
  std::optional<std::string> data, text;
  std::optional<std::string> image, shownText;
};

class FileRequestAnswers : public FileRequests, public testing::WithParamInterface<AnswerCase> {};

TEST_P(FileRequestAnswers, HandlerGetsImageOrTextOrNothing) {
  const AnswerCase& c = GetParam();
  Answer(c.data, c.text);
  auto got = std::make_shared<Got>();
  auto thumbnails = NSFileThumbnailsManager::Create();
  auto preview = NSFilePreviewManager::Create();
  if (c.thumbnail)
    thumbnails->ThumbnailPreview(CarvedFile(), volume, Into(got));
  else
    preview->Preview(CarvedFile(), volume, Into(got));
  ASSERT_TRUE(SpinUntil([&] { return Calls(got) == 1; })) << c.label;
  EXPECT_EQ(got->image, c.image) << c.label;
  EXPECT_EQ(got->text, c.shownText) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileRequestAnswers,
    testing::Values(AnswerCase{"picture, text dropped", false, "IMG1", "words", "IMG1", std::nullopt},
                    AnswerCase{"data that are no picture", false, "junk", std::nullopt, std::nullopt, std::nullopt},
                    AnswerCase{"text only", false, std::nullopt, "contents", std::nullopt, "contents"},
                    AnswerCase{"empty text", false, std::nullopt, "", std::nullopt, std::nullopt},
                    AnswerCase{"thumbnail as it came, text dropped", true, "IMG2", "t", "IMG2", std::nullopt},
                    AnswerCase{"thumbnail text", true, std::nullopt, "inside.zip", std::nullopt, "inside.zip"}));

TEST_F(FileRequests, RoutesByRecordAndRefusesWhatCannotBeSent) {
  Answer("IMG", std::nullopt);
  auto preview = NSFilePreviewManager::Create();
  auto thumbnails = NSFileThumbnailsManager::Create();
  auto got = std::make_shared<Got>();
  preview->Preview(DeletedFile(), volume, Into(got));
  thumbnails->ThumbnailPreview(CarvedFile(), volume, Into(got));
  thumbnails->ThumbnailPreview(DeletedFile(), volume, Into(got));
  std::atomic<int> data{0};
  preview->PreviewData(DeletedFile(), volume, [&data](std::optional<PreviewBytes> bytes) { data += bytes ? 1 : 100; });
  preview->PreviewData(CarvedFile(), volume, [&data](std::optional<PreviewBytes> bytes) { data += bytes ? 1 : 100; });
  ASSERT_TRUE(SpinUntil([&] { return Calls(got) == 3 && data == 2; }));
  // A carved file's thumbnail is asked for by the name the application gave it. (The two clients'
  // connections are served side by side, so only the set of requests is fixed.)
  std::vector<std::string> requests = Requests();
  std::sort(requests.begin(), requests.end());
  EXPECT_EQ(requests, (std::vector<std::string>{"DeepScanFileData", "DeepScanFileThumbnai file000017.jpg",
                                                "DeleteScanFileData disk2s1 2", "DeleteScanFilePreview disk2s1 2",
                                                "DeleteScanFileThumbnai disk2s1 2"}));
  // Nothing is sent for a deleted-file file whose volume lacks its name, root or kind, nor for a
  // file without a record; the volume type may be empty.
  FileRequestVolume noRoot = volume;
  noRoot.rootDir.clear();
  auto refused = std::make_shared<Got>();
  preview->Preview(DeletedFile(), noRoot, Into(refused));
  preview->Preview(std::make_shared<NSFileData>(), volume, Into(refused));
  preview->Preview(nullptr, volume, Into(refused));
  EXPECT_EQ(Calls(refused), 3);
  EXPECT_FALSE(refused->image);
  FileRequestVolume noType = volume;
  noType.volumeType.clear();
  preview->Preview(DeletedFile(), noType, Into(got));
  ASSERT_TRUE(SpinUntil([&] { return Calls(got) == 4; }));
  EXPECT_EQ(Requests().size(), 6u);
}

// The service reads a connection's requests in turn: which connection each of several requests,
// all held unanswered, goes out on.
struct LineCase {
  const char* label;
  bool preview;
  bool firstLate;  // the first request waits past the answer limit
  int requests;
  size_t connections;
};

class FileRequestLines : public FileRequests, public testing::WithParamInterface<LineCase> {};

TEST_P(FileRequestLines, ANewRequestDoesNotWaitBehindOneLateOrLeft) {
  const LineCase& c = GetParam();
  {
    std::lock_guard lock(service.state->mutex);
    service.state->holdFileRequests = true;
  }
  std::shared_ptr<FileRequestClient> client;
  if (c.preview)
    client = NSFilePreviewManager::Create();
  else
    client = NSFileThumbnailsManager::Create();
  constexpr std::chrono::milliseconds kLimit{300};
  if (c.firstLate) client->setServiceAnswerLimit(kLimit);
  auto got = std::make_shared<Got>();
  // Shared with the handlers: the requests still held when the case ends are told "no answer"
  // after it, when their connections go.
  auto unanswered = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < c.requests; ++i) {
    client->RequestImage(c.preview ? FileRequestClient::ImageKind::preview : FileRequestClient::ImageKind::thumbnail,
                         CarvedFile(), volume, Into(got), [unanswered] { ++*unanswered; });
    ASSERT_TRUE(SpinUntil([&] { return Requests().size() == static_cast<size_t>(i + 1); }));
    // Late, the request still waits for its answer: a live service is waited for.
    if (c.firstLate && i == 0) SpinFor(3 * kLimit);
  }
  std::set<int> connections;
  {
    std::lock_guard lock(service.state->mutex);
    connections.insert(service.state->fileRequestConnections.begin(), service.state->fileRequestConnections.end());
  }
  EXPECT_EQ(connections.size(), c.connections);
  EXPECT_EQ(Calls(got), 0);
  EXPECT_EQ(*unanswered, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileRequestLines,
                         testing::Values(LineCase{"thumbnails share one connection", false, false, 3, 1},
                                         LineCase{"a thumbnail late past the limit sets its connection aside", false,
                                                  true, 2, 2},
                                         LineCase{"a preview never waits behind an earlier one", true, false, 2, 2},
                                         LineCase{"connections set aside are bounded", true, false,
                                                  static_cast<int>(FileRequestClient::kSetAsideLimit) + 3,
                                                  FileRequestClient::kSetAsideLimit + 1}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           std::string name = info.param.label;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(FileRequests, RequestOutstandingWhenTheServiceIsLostEndsWithNil) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->holdFileRequests = true;
  }
  auto preview = NSFilePreviewManager::Create();
  auto thumbnails = NSFileThumbnailsManager::Create();
  auto got = std::make_shared<Got>();
  std::atomic<int> dataEnds{0};
  preview->Preview(CarvedFile(), volume, Into(got));
  thumbnails->ThumbnailPreview(DeletedFile(), volume, Into(got));
  preview->PreviewData(CarvedFile(), volume, [&dataEnds](std::optional<PreviewBytes> bytes) {
    if (!bytes) ++dataEnds;
  });
  ASSERT_TRUE(SpinUntil([&] { return Requests().size() == 3; }));
  EXPECT_EQ(Calls(got), 0);
  service.Restart();
  ASSERT_TRUE(SpinUntil([&] { return Calls(got) == 2 && dataEnds == 1; }));
  EXPECT_FALSE(got->image);
  EXPECT_FALSE(got->text);
  // The clients reopen their connections and are served again.
  {
    std::lock_guard lock(service.state->mutex);
    service.state->holdFileRequests = false;
    service.state->fileData = Bytes("IMG9");
  }
  ASSERT_TRUE(SpinUntil([&] { return preview->isConnected() && thumbnails->isConnected(); }));
  auto again = std::make_shared<Got>();
  preview->Preview(CarvedFile(), volume, Into(again));
  ASSERT_TRUE(SpinUntil([&] { return Calls(again) == 1; }));
  EXPECT_EQ(again->image, "IMG9");
  EXPECT_EQ(Calls(got), 2) << "each handler runs once";
}

// The connection reports a loss on its reply thread: it releases the requests the loss took
// (their handlers run there), then tells the client. A request made meanwhile goes out on a
// connection made anew, and is answered. The handler of the released thumbnail holds the reply
// thread, so the next request is made right then.
TEST_F(FileRequests, RequestMadeWhileALossIsToldIsAnswered) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->holdFileRequests = true;
    service.state->fileData = Bytes("IMG9");
  }
  auto thumbnails = NSFileThumbnailsManager::Create();
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool entered = false, open = false;
  };
  auto gate = std::make_shared<Gate>();
  auto got = std::make_shared<Got>();
  thumbnails->ThumbnailPreview(DeletedFile(), volume,
                               [gate, into = Into(got)](std::optional<PreviewBytes> image, std::optional<std::string> text) {
                                 into(std::move(image), std::move(text));
                                 std::unique_lock lock(gate->mutex);
                                 gate->entered = true;
                                 // Bounded, so a fault elsewhere cannot hang the test.
                                 gate->opened.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
                               });
  ASSERT_TRUE(SpinUntil([&] { return Requests().size() == 1; }));
  service.Restart();
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(gate->mutex);
    return gate->entered;
  }));
  auto again = std::make_shared<Got>();
  thumbnails->ThumbnailPreview(CarvedFile(), volume, Into(again));
  // It reached the service (held there), before the client heard of the loss.
  ASSERT_TRUE(SpinUntil([&] { return Requests().size() == 2; }));
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  // The client has heard of the loss once it reopened its own connection.
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(service.state->mutex);
    return service.state->connections == 3;
  }));
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(service.state->mutex);
    held.swap(service.state->heldReplies);
  }
  for (auto& reply : held) reply();
  ASSERT_TRUE(SpinUntil([&] { return Calls(again) == 1; }));
  EXPECT_EQ(again->image, "IMG9");
  EXPECT_EQ(Calls(got), 1);
  EXPECT_FALSE(got->image);
}

// A thumbnail whose service ended after the request went out says so, in place of its
// unanswered handler: the file may be what ended the service.
TEST_F(FileRequests, AThumbnailWhoseServiceEndedSaysSo) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->holdFileRequests = true;
  }
  auto thumbnails = NSFileThumbnailsManager::Create();
  auto got = std::make_shared<Got>();
  auto unanswered = std::make_shared<std::atomic<int>>(0);
  auto ended = std::make_shared<std::atomic<int>>(0);
  thumbnails->ThumbnailPreview(
      CarvedFile(), volume, Into(got), [unanswered] { ++*unanswered; }, [ended] { ++*ended; });
  ASSERT_TRUE(SpinUntil([&] { return Requests().size() == 1; }));
  service.Restart();
  ASSERT_TRUE(SpinUntil([&] { return *ended == 1; }));
  EXPECT_EQ(*unanswered, 0);
  EXPECT_EQ(Calls(got), 0);
}

// A service that cannot be started (no executable for it) is tried again only after a wait that
// grows from one second, doubling, however often a grid asks meanwhile; what is asked in the waits
// is unanswered, never taken for a file that ended its service.
TEST(FileRequestStarts, AServiceThatCannotStartIsTriedAgainAtAGrowingPace) {
  TestApplication();
  TemporaryRuntime runtime;
  const std::string libexec = runtime.path() + "/libexec";
  ASSERT_EQ(::mkdir(libexec.c_str(), 0700), 0);
  ::setenv("MIRENDALE_LIBEXEC_DIR", libexec.c_str(), 1);
  // Each try opens a connection, whose first request names the client's role.
  struct Tries {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> at;
  };
  auto tries = std::make_shared<Tries>();
  const auto Count = [tries] {
    std::lock_guard lock(tries->mutex);
    return tries->at.size();
  };
  NSXPCConnection::setRequestHookForTests([tries](NSXPCConnection&, uint32_t index) {
    if (index != static_cast<uint32_t>(SovrenDiskScanOperation::XPCTypeName)) return;
    std::lock_guard lock(tries->mutex);
    tries->at.push_back(std::chrono::steady_clock::now());
  });
  auto unanswered = std::make_shared<std::atomic<int>>(0);
  auto other = std::make_shared<std::atomic<int>>(0);
  {
    auto thumbnails = NSFileThumbnailsManager::Create();
    const FileRequestVolume volume{"disk2s1", "/media/x/", "msdos", "MS-DOS (FAT32)", 2};
    // A grid's pace: a request every 50 ms, until the third try (bounded for a broken build).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Count() < 3 && std::chrono::steady_clock::now() < deadline) {
      thumbnails->ThumbnailPreview(
          CarvedFile(), volume, [other](std::optional<PreviewBytes>, std::optional<std::string>) { ++*other; },
          [unanswered] { ++*unanswered; }, [other] { ++*other; });
      SpinFor(std::chrono::milliseconds(50));
    }
  }
  NSXPCConnection::setRequestHookForTests(nullptr);
  SpinFor(std::chrono::milliseconds(100));
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
  std::lock_guard lock(tries->mutex);
  ASSERT_GE(tries->at.size(), 3u);
  EXPECT_GE(tries->at[1] - tries->at[0], FileRequestClient::kFirstStartWait);
  EXPECT_GE(tries->at[2] - tries->at[1], 2 * FileRequestClient::kFirstStartWait);
  EXPECT_GT(*unanswered, 10);
  EXPECT_EQ(*other, 0);
}

}  // namespace
