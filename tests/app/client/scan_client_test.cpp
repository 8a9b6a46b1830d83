// The scan driver and the recovery client against an in-test service.
#include "FakeScanService.h"
#include "NSFileRecoveryManager.h"
#include "NSScanDataManager.h"
#include "QtTestLoop.h"
#include "RecoveryPartName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <QCoreApplication>
#include <QEvent>

#include <fstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <future>
#include <iterator>
#include <utility>

namespace {

std::string DeletedRecord(const std::string& name) {
  NSDeletedFileModel record;
  record.FileName = name;
  record.Path = "/dir";
  record.WriteTime = "2024-03-01 10:00:00";
  record.FileSize = 10;
  return record.JsonData();
}

struct Observed {
  std::mutex mutex;
  std::vector<std::optional<std::string>> completions;
  int refreshes = 0;
  std::vector<std::string> files;
  size_t completions_size() {
    std::lock_guard lock(mutex);
    return completions.size();
  }
};

void Watch(const std::shared_ptr<NSScanDataManager>& driver, const std::shared_ptr<Observed>& seen) {
  driver->setHandlerScanComplete([seen](const std::optional<std::string>& text) {
    std::lock_guard lock(seen->mutex);
    seen->completions.push_back(text);
  });
  driver->setHandlerScanRefresh([seen] {
    std::lock_guard lock(seen->mutex);
    ++seen->refreshes;
  });
  driver->setHandlerScanFileInfo([seen](const NSFileDataPtr& file) {
    std::lock_guard lock(seen->mutex);
    seen->files.push_back(file->FileName().value_or(""));
  });
}

class ScanClient : public testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
  TemporaryRuntime runtime;
  FakeScanService service{runtime};
};

TEST_F(ScanClient, RecordsBufferedAtCompletionAreFetchedBeforeTheEnd) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->deletedRecords = {DeletedRecord("a.jpg"), DeletedRecord("b.txt")};
    service.state->bufferedAtCompletion = {DeletedRecord("last.png")};
    service.state->complete = true;
    service.state->errorText = "无法访问磁盘";
  }
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Observed>();
  Watch(driver, seen);
  driver->DeleteScanFile("sdz9", "/", "msdos", "MS-DOS (FAT32)",
                         {"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"});
  ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() > 0; }));
  SpinFor(std::chrono::milliseconds(500));  // the stopped timer polls no more
  std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->files, (std::vector<std::string>{"a.jpg", "b.txt", "last.png"}));
  ASSERT_EQ(seen->completions.size(), 1u);
  EXPECT_EQ(seen->completions[0], "无法访问磁盘");
  EXPECT_TRUE(driver->isComplete());
  EXPECT_EQ(driver->AllFileNum(), 3);
  EXPECT_EQ(driver->TypeList()[0]->ScanFileListNum(), 3u);
}

// Where a file-information handler waits on the intake thread; opened however the test ends, so
// that the driver's intake thread is never left waiting.
struct Gate {
  std::promise<void> promise;
  std::shared_future<void> opened = promise.get_future().share();
  bool open = false;
  void Open() {
    if (!std::exchange(open, true)) promise.set_value();
  }
  ~Gate() { Open(); }
};

// Records are filed on an intake thread: a slow filing holds up neither the polls nor the
// progress, and while two batches wait the poll leaves further records with the service.
TEST_F(ScanClient, SlowFilingHoldsUpNeitherThePollNorMoreThanTwoBatches) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->deletedRecords = {DeletedRecord("a.jpg")};
  }
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Observed>();
  Watch(driver, seen);
  Gate gate;
  std::shared_future<void> released = gate.opened;
  std::atomic<bool> filing{false};
  driver->setHandlerScanFileInfo([seen, released, &filing](const NSFileDataPtr& file) {
    filing = true;
    released.wait();
    std::lock_guard lock(seen->mutex);
    seen->files.push_back(file->FileName().value_or(""));
  });
  auto serviceHolds = [&] {
    std::lock_guard lock(service.state->mutex);
    return service.state->deletedRecords.size();
  };
  driver->DeleteScanFile("sdz9", "/", "msdos", "", {"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"});
  ASSERT_TRUE(SpinUntil([&] { return filing.load(); }));
  {
    std::lock_guard lock(service.state->mutex);
    service.state->deletedRecords = {DeletedRecord("b.jpg")};
  }
  ASSERT_TRUE(SpinUntil([&] { return serviceHolds() == 0; }));
  {
    std::lock_guard lock(service.state->mutex);
    service.state->deletedRecords = {DeletedRecord("c.jpg")};
    service.state->done = 42;
  }
  ASSERT_TRUE(SpinUntil([&] { return driver->OffsetPoint() == 42; }));
  SpinFor(std::chrono::milliseconds(600));  // three more polls
  EXPECT_EQ(serviceHolds(), 1u);
  EXPECT_EQ(seen->completions_size(), 0u);
  gate.Open();
  {
    std::lock_guard lock(service.state->mutex);
    service.state->complete = true;
  }
  ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 1; }));
  std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->files, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(driver->AllFileNum(), 3);
}

// The intake holds the driver while it files; when it lets go of the last reference, the driver
// ends on the intake thread itself, which cannot wait for its own end.
TEST_F(ScanClient, DriverLetGoDuringItsIntakeEndsOnTheIntakeThread) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->deletedRecords = {DeletedRecord("a.jpg")};
  }
  Gate gate;
  std::atomic<bool> filing{false};
  auto driver = NSScanDataManager::Create();
  std::weak_ptr<NSScanDataManager> watch = driver;
  driver->setHandlerScanFileInfo([&filing, opened = gate.opened](const NSFileDataPtr&) {
    filing = true;
    opened.wait();
  });
  driver->DeleteScanFile("sdz9", "/", "msdos", "", {"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"});
  ASSERT_TRUE(SpinUntil([&] { return filing.load(); }));
  driver->ClearData();  // the timer and the connection go
  SpinFor(std::chrono::milliseconds(100));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  driver.reset();
  EXPECT_FALSE(watch.expired());
  gate.Open();
  EXPECT_TRUE(SpinUntil([&] { return watch.expired(); }));
}

TEST_F(ScanClient, StopEndsAtOnceAndAgainWhenTheServiceFinishes) {
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Observed>();
  Watch(driver, seen);
  driver->DeleteScanFile("sdz9", "/", "msdos", "MS-DOS (FAT32)", {"OTHER"});
  driver->setIsStop(true);
  EXPECT_EQ(seen->completions_size(), 1u);
  {
    std::lock_guard lock(service.state->mutex);
    service.state->deletedRecords = {DeletedRecord("late.qqq")};
    service.state->complete = true;
  }
  ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 2; }));
  EXPECT_EQ(driver->AllFileNum(), 1);
}

// The service goes on with a scan whose connection is merely dropped, so clearing sends stop first.
TEST_F(ScanClient, ClearingARunningScanSendsStopBeforeDroppingTheConnection) {
  auto driver = NSScanDataManager::Create();
  driver->DeleteScanFile("sdz9", "/", "msdos", "MS-DOS (FAT32)", {"OTHER"});
  auto requests = [&] {
    std::lock_guard lock(service.state->mutex);
    return service.state->requests;
  };
  ASSERT_TRUE(SpinUntil([&] { return !requests().empty(); }));
  driver->ClearData();
  ASSERT_TRUE(SpinUntil([&] { return requests().size() >= 2; }));
  EXPECT_EQ(requests(), (std::vector<std::string>{"DeleteScan", "ScanStop"}));
}

// A send may report the loss of the service before it returns (a connection that fails as the
// request is made runs its invalidation handler on the sending thread), and the handler takes the
// driver's lock: clearing sends stop outside that lock. Here the stop's send waits for such a
// report, made on a thread of its own so that a lock the clearing thread holds shows as a wait
// that ends, not as a hang.
TEST_F(ScanClient, ClearingWhileTheLossIsReportedDoesNotDeadlock) {
  auto driver = NSScanDataManager::Create();
  driver->DeleteScanFile("sdz9", "/", "msdos", "MS-DOS (FAT32)", {"OTHER"});
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(service.state->mutex);
    return !service.state->requests.empty();
  }));
  struct Seen {
    std::atomic<int> stops{0};
    std::atomic<bool> reportedInTime{false};
    std::atomic<bool> reportEnded{false};
  };
  auto seen = std::make_shared<Seen>();
  NSXPCConnection::setRequestHookForTests([seen](NSXPCConnection& connection, uint32_t index) {
    if (index != static_cast<uint32_t>(SovrenDiskScanOperation::ScanStop)) return;
    ++seen->stops;
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> report = ended->get_future();
    std::thread([seen, ended, &connection] {
      connection.invalidate();  // the loss handler runs here
      ended->set_value();
      seen->reportEnded = true;
    }).detach();
    seen->reportedInTime = report.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  driver->ClearData();
  NSXPCConnection::setRequestHookForTests(nullptr);
  EXPECT_EQ(seen->stops.load(), 1);
  EXPECT_TRUE(seen->reportedInTime) << "the loss report waited for the lock the clearing thread held";
  // The connection goes on a later turn of the main queue: none runs before the report has ended.
  for (int wait = 0; wait < 1000 && !seen->reportEnded; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(seen->reportEnded);
}

// A deleted-file or formatted scan whose service goes away, or never starts, ends with the
// failure key rather than like a finished scan.
TEST_F(ScanClient, LostOrMissingServiceEndsAVolumeScanWithTheFailure) {
  const struct {
    EScanMode mode;
    bool neverStarts;
  } cases[] = {
      {EScanModeDeleted, false}, {EScanModeFormatted, false}, {EScanModeDeleted, true}, {EScanModeFormatted, true}};
  service.Close();  // each case serves its own
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + (c.neverStarts ? " never starts" : " lost"));
    FakeScanService fresh{runtime};
    if (c.neverStarts) fresh.Close();  // and no executable to start in its place
    auto driver = NSScanDataManager::Create();
    auto seen = std::make_shared<Observed>();
    Watch(driver, seen);
    if (c.mode == EScanModeDeleted)
      driver->DeleteScanFile("sdz9", "/", "ntfs", "", {"OTHER"});
    else
      driver->FormattedScanDisk("sdz9", "/", "ntfs", "", {"OTHER"});
    if (!c.neverStarts) {
      SpinFor(std::chrono::milliseconds(300));
      EXPECT_EQ(seen->completions_size(), 0u);
      fresh.Close();
    }
    ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 1; }));
    EXPECT_TRUE(driver->isComplete());
    EXPECT_EQ(seen->completions[0], std::string(NSScanDataManager::kScanServiceLost));
  }
  // A scan the user stopped ends quietly when its service goes.
  FakeScanService fresh{runtime};
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Observed>();
  Watch(driver, seen);
  driver->DeleteScanFile("sdz9", "/", "ntfs", "", {"OTHER"});
  driver->setIsStop(true);
  fresh.Close();
  ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 2; }));
  EXPECT_EQ(seen->completions[1], std::nullopt);
}

// A service that hangs, never greeting or answering nothing once connected, holds up neither the
// start of a scan nor its end: the scan ends with the failure key once the limit has passed.
TEST_F(ScanClient, AHungServiceEndsTheScanWithTheFailureWithinTheLimit) {
  using std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kLimit{1000};
  const struct {
    const char* name;
    bool greets;
    bool deep;
  } cases[] = {{"never greets", false, false}, {"answers nothing", true, false}, {"answers nothing, deep", true, true}};
  service.Close();  // each case serves its own
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In a folder of its own: the question whether the service lives, which the client of the
    // case before may still be asking, never reaches this case's service.
    TemporaryRuntime own;
    FakeScanService fresh{own};
    XPCSocket mute;
    if (!c.greets) {
      fresh.Close();
      int failure = 0;
      mute = listenXPCSocket(xpcServiceSocketPath(own.path(), ScanServiceName()), failure);
      ASSERT_TRUE(mute) << failure;
    }
    {
      std::lock_guard lock(fresh.state->mutex);
      fresh.state->silent = true;
    }
    auto driver = NSScanDataManager::Create();
    driver->setServiceAnswerLimit(kLimit);
    auto seen = std::make_shared<Observed>();
    Watch(driver, seen);
    const auto start = steady_clock::now();
    if (c.deep)
      driver->DeepScan("sdz9", "/", 512, {"IMAGE"}, 0, 1 << 30);
    else
      driver->DeleteScanFile("sdz9", "/", "ntfs", "", {"OTHER"});
    // Held up, the start would wait for the greeting, up to thirty seconds.
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 1; }, std::chrono::seconds(60)));
    EXPECT_GE(steady_clock::now() - start, kLimit);
    EXPECT_TRUE(driver->isComplete());
    EXPECT_EQ(seen->completions[0], std::string(NSScanDataManager::kScanServiceLost));
    if (c.greets) {
      std::lock_guard lock(fresh.state->mutex);
      EXPECT_EQ(fresh.state->connections, 1);  // given up, not asked again
    }
  }
}

TEST_F(ScanClient, DeepScanResumesFromTheLastReportedOffsetAfterALoss) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->total = 1000000;
  }
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Observed>();
  Watch(driver, seen);
  driver->DeepScan("sdz9", "/", 4096, {"IMAGE"}, 0, 1000000);
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(service.state->mutex);
    return !service.state->requests.empty();
  }));
  // Found past the position reported before the loss, so the resumed scan reports it again.
  NSDeepScanFileModel carved;
  carved.Base = 65536;
  carved.Offset = 4096;
  carved.Extname = "jpg";
  NSDeepScanFileModel later = carved;
  later.Offset = 8192;
  later.Extname = "png";
  {
    std::lock_guard lock(service.state->mutex);
    EXPECT_EQ(service.state->requests[0], "DeepScan:0:8388608:4096");
    service.state->done = 65536;
    service.state->deepRecords = {carved.JsonData()};
  }
  ASSERT_TRUE(SpinUntil([&] { return driver->OffsetPoint() == 65536; }, std::chrono::seconds(10)));
  driver->setIsPause(true);
  service.Restart();
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(service.state->mutex);
    auto& requests = service.state->requests;
    auto resumed = std::find(requests.begin(), requests.end(), "DeepScan:65536:8388608:4096");
    // The request that follows the resumption arrives on its own.
    return resumed != requests.end() && resumed + 1 != requests.end();
  }));
  {
    std::lock_guard lock(service.state->mutex);
    auto& requests = service.state->requests;
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "DeepScan:65536:8388608:4096"), 1);
    auto resumed = std::find(requests.begin(), requests.end(), "DeepScan:65536:8388608:4096");
    EXPECT_EQ(*(resumed + 1), "ScanPause");  // a pause given before the loss holds
    service.state->done = 1000000;
    service.state->deepRecords = {carved.JsonData(), later.JsonData()};
    service.state->complete = true;
  }
  ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 1; }));
  // The file reported again is taken in once.
  ASSERT_EQ(driver->AllFileNum(), 2);
  EXPECT_EQ(driver->AllScanFileList()[0]->FileName(), "F000000001.jpg");
  EXPECT_EQ(driver->AllScanFileList()[1]->FileName(), "F000000002.png");
  EXPECT_EQ(seen->files, (std::vector<std::string>{"F000000001.jpg", "F000000002.png"}));
}

TEST_F(ScanClient, DeepScanGivesUpWhenTheServiceCannotBeReached) {
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Observed>();
  Watch(driver, seen);
  driver->DeepScan("sdz9", "/", 512, {"IMAGE"}, 0, 1 << 30);
  SpinFor(std::chrono::milliseconds(300));
  service.Close();  // and no executable to start in its place
  ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 1; }));
  EXPECT_TRUE(driver->isComplete());
  EXPECT_EQ(seen->completions[0], std::string(NSScanDataManager::kScanServiceLost));
}

TEST_F(ScanClient, ContinuationWithNothingLeftCompletesAfterASecond) {
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Observed>();
  Watch(driver, seen);
  driver->InputScanFile("sdz9", "/", 8388608, 512, {"IMAGE"}, 100, 0, 100, {}, {}, {}, {});
  EXPECT_EQ(seen->completions_size(), 0u);
  // No scan runs meanwhile (a loaded deleted-file scan is such a record).
  EXPECT_TRUE(driver->isComplete());
  ASSERT_TRUE(SpinUntil([&] { return seen->completions_size() == 1; }, std::chrono::seconds(3)));
  EXPECT_EQ(seen->refreshes, 0);
  std::lock_guard lock(service.state->mutex);
  EXPECT_TRUE(service.state->requests.empty());
  // Saved sizes go out unchanged, an overflowing sum counts as nothing left.
  auto overflow = NSScanDataManager::Create();
  overflow->InputScanFile("sdz9", "/", INT64_MAX, 512, {"IMAGE"}, INT64_MAX, 0, INT64_MAX, {}, {}, {}, {});
  EXPECT_EQ(overflow->ReadBlockSize(), INT64_MAX);
}

TEST_F(ScanClient, ProgressWithZeroTotalGivesZeroPercent) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->total = 0;
  }
  auto driver = NSScanDataManager::Create();
  std::atomic<int> calls{0};
  std::atomic<float> percent{-1};
  driver->setHandlerScanProgress([&](int64_t, int64_t, float p, float) {
    percent = p;
    ++calls;
  });
  driver->DeleteScanFile("sdz9", "/", "msdos", "", {"OTHER"});
  ASSERT_TRUE(SpinUntil([&] { return calls > 0; }));
  EXPECT_EQ(percent.load(), 0.0f);
  driver->ClearData();
}

// ---- recovery client

class RecoveryClient : public ScanClient {
 protected:
  // An ended save stops its poll timer through the main queue; let that run, so the timer and
  // the client it keeps alive are freed before the next test (and before the leak check).
  void TearDown() override {
    SpinFor(std::chrono::milliseconds(50));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScanClient::TearDown();
  }
};

struct RecoveryObserved {
  std::mutex mutex;
  std::vector<std::optional<std::string>> ends;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  size_t endCount() {
    std::lock_guard lock(mutex);
    return ends.size();
  }
};

std::shared_ptr<RecoveryObserved> WatchRecovery(const std::shared_ptr<NSFileRecoveryManager>& client) {
  auto seen = std::make_shared<RecoveryObserved>();
  client->setHandler([seen](const std::optional<std::string>& text) {
    std::lock_guard lock(seen->mutex);
    seen->ends.push_back(text);
  });
  client->setHandlerProgress([seen](uint64_t total, uint64_t done) {
    std::lock_guard lock(seen->mutex);
    seen->progress.emplace_back(total, done);
  });
  return seen;
}

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(RecoveryClient, CarvedFileIsWrittenByteForByteWithProgress) {
  std::string device = runtime.path() + "/device.img";
  std::vector<char> image(200000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(device, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->Base = 4096;
  record->Offset = 123;
  record->FileSize = 50000;
  record->VolumeName = device;
  auto client = NSFileRecoveryManager::Create();
  auto seen = WatchRecovery(client);
  std::string target = runtime.path() + "/out.bin";
  client->SaveDeepFile(record, target);
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 1; }));
  std::lock_guard lock(seen->mutex);
  EXPECT_FALSE(seen->ends[0].has_value() && !seen->ends[0]->empty());
  EXPECT_GE(seen->progress.size(), 2u);
  for (auto& [total, done] : seen->progress) EXPECT_EQ(total, 50000u);
  std::vector<char> expected(image.begin() + 4096 + 123, image.begin() + 4096 + 123 + 50000);
  EXPECT_EQ(ReadAll(target), expected);
}

TEST_F(RecoveryClient, FinishedStateOfAnEarlierSaveCannotEndTheNext) {
  auto client = NSFileRecoveryManager::Create();
  auto seen = WatchRecovery(client);
  auto deleted = std::make_shared<NSDeletedFileModel>();
  deleted->FileName = "a.txt";
  // The first save ends at once; the service keeps its finished state until the next save.
  client->SaveDeleteFile(deleted, nullptr, 1, runtime.path() + "/a.txt");
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 1; }));
  // A next save made from a thread while polls may still be under way: it ends only once its
  // own write has finished, after its progress.
  std::string device = runtime.path() + "/device.img";
  std::ofstream(device, std::ios::binary) << std::string(5000, 'x');
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->FileSize = 4000;
  record->VolumeName = device;
  std::thread([&] { client->SaveDeepFile(record, runtime.path() + "/b.bin"); }).join();
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 2; }));
  EXPECT_EQ(ReadAll(runtime.path() + "/b.bin").size(), 4000u);
  EXPECT_EQ(ReadAll(runtime.path() + "/a.txt").size(), deleted->JsonData().size());
}

TEST_F(RecoveryClient, SaveWithoutAReachableServiceFails) {
  service.Close();
  auto client = NSFileRecoveryManager::Create();  // cannot connect: invalid for good
  auto seen = WatchRecovery(client);
  auto record = std::make_shared<NSDeepScanFileModel>();
  client->SaveDeepFile(record, runtime.path() + "/x.bin");
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() > 0; }, std::chrono::seconds(5)));
  // The poll tick finding no connection and the report of the loss both end it; it ends once.
  SpinFor(std::chrono::milliseconds(100));
  ASSERT_EQ(seen->endCount(), 1u);
  EXPECT_EQ(seen->ends[0], std::string(NSFileRecoveryManager::kAccessFailure));
}

TEST_F(RecoveryClient, InterruptedSaveIsSentAgainAndEnds) {
  std::string device = runtime.path() + "/device.img";
  std::ofstream(device, std::ios::binary) << std::string(3000, 'y');
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->FileSize = 3000;
  record->VolumeName = device;
  {
    std::lock_guard lock(service.state->mutex);
    service.state->saveSteps = 1000;  // long enough to be cut off
  }
  auto client = NSFileRecoveryManager::Create();
  auto seen = WatchRecovery(client);
  client->SaveDeepFile(record, runtime.path() + "/c.bin");
  SpinFor(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(service.state->mutex);
    service.state->saveSteps = 1;
  }
  // What a service lost while writing under the part name leaves: its client removes it.
  const std::string part = RecoveryPartPath(runtime.path() + "/c.bin");
  std::ofstream(part) << "part";
  service.Restart();
  // A poll tick that comes before the reopening, posted to the event loop, has run: the save
  // waits for it, not ending as unreachable.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!client->Reopening() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(client->Reopening());
  client->SaveTimerEvent();
  EXPECT_EQ(seen->endCount(), 0u);
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 1; }));
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_EQ(ReadAll(runtime.path() + "/c.bin").size(), 3000u);
  std::lock_guard lock(service.state->mutex);
  EXPECT_EQ(std::count(service.state->requests.begin(), service.state->requests.end(), "SaveDeepScanFile"), 2);
}

// The process out of descriptors while it sends: every one it may open is taken, until the end of
// the scope.
class DescriptorsTaken {
 public:
  DescriptorsTaken() {
    ::getrlimit(RLIMIT_NOFILE, &m_Before);
    rlimit fewer = m_Before;
    fewer.rlim_cur = std::min<rlim_t>(m_Before.rlim_cur, 4096);
    ::setrlimit(RLIMIT_NOFILE, &fewer);
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
      m_Taken.push_back(fd);
    m_Exhausted = errno == EMFILE;
  }
  ~DescriptorsTaken() {
    for (const int fd : m_Taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &m_Before);
  }
  bool Exhausted() const { return m_Exhausted; }

 private:
  rlimit m_Before{};
  std::vector<int> m_Taken;
  bool m_Exhausted = false;
};

// A save whose folder cannot be held, the process out of descriptors, is never sent without the
// folder's identity: it ends at once with its reason, and nothing is written. Once descriptors are
// free again the next save is held and sent, with its folder.
TEST_F(RecoveryClient, ASaveWhoseFolderCannotBeHeldIsNeverSentWithoutIt) {
  auto client = NSFileRecoveryManager::Create();
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = "a.txt";
  auto seen = std::make_shared<RecoveryObserved>();
  auto end = [seen](const std::optional<std::string>& text) {
    std::lock_guard lock(seen->mutex);
    seen->ends.push_back(text);
  };
  // The connection is up before the descriptors run out.
  client->SaveDeleteFileWithEnd(record, nullptr, 1, runtime.path() + "/first.txt", end);
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 1; }));
  {
    const DescriptorsTaken taken;
    ASSERT_TRUE(taken.Exhausted());
    client->SaveDeleteFileWithEnd(record, nullptr, 1, runtime.path() + "/held.txt", end);
  }
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 2; }));
  client->SaveDeleteFileWithEnd(record, nullptr, 1, runtime.path() + "/after.txt", end);
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 3; }));
  {
    std::lock_guard lock(seen->mutex);
    // Out of descriptors, it says so.
    EXPECT_EQ(seen->ends[1], std::string(kRecoveryNoDescriptors));
    EXPECT_FALSE(seen->ends[2].has_value() && !seen->ends[2]->empty());
  }
  EXPECT_FALSE(std::filesystem::exists(runtime.path() + "/held.txt"));
  EXPECT_TRUE(std::filesystem::exists(runtime.path() + "/after.txt"));
  std::lock_guard lock(service.state->mutex);
  const auto& requests = service.state->requests;
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "SaveDeleteScanFileWithEnd"), 2);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "InFolder"), 2) << "a save went without its folder";
}

// The service answers no save-state poll while it writes: ticks meanwhile send nothing, and the
// next poll goes out only once the last one is answered.
TEST_F(RecoveryClient, APollIsNotSentWhileTheLastIsUnanswered) {
  {
    std::lock_guard lock(service.state->mutex);
    service.state->holdSaveState = true;
  }
  auto polls = [&] {
    std::lock_guard lock(service.state->mutex);
    return service.state->saveStatePolls;
  };
  auto answerHeld = [&](uint64_t done, bool finished) {
    std::vector<SovrenSaveStateReply> held;
    {
      std::lock_guard lock(service.state->mutex);
      held.swap(service.state->heldSaveStates);
    }
    for (auto& reply : held) reply(100, done, std::nullopt, finished);
    return held.size();
  };
  auto client = NSFileRecoveryManager::Create();
  auto seen = WatchRecovery(client);
  client->SaveDeleteFile(std::make_shared<NSDeletedFileModel>(), nullptr, 1, runtime.path() + "/held.txt");
  ASSERT_TRUE(SpinUntil([&] { return polls() == 1; }));
  for (int tick = 0; tick < 5; ++tick) client->SaveTimerEvent();
  SpinFor(std::chrono::milliseconds(300));  // timer ticks as well
  EXPECT_EQ(polls(), 1);

  EXPECT_EQ(answerHeld(40, false), 1u);
  ASSERT_TRUE(SpinUntil([&] { return polls() == 2; }));
  SpinFor(std::chrono::milliseconds(100));
  EXPECT_EQ(polls(), 2);
  EXPECT_EQ(answerHeld(100, true), 1u);
  ASSERT_TRUE(SpinUntil([&] { return seen->endCount() == 1; }));
  std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->progress, (std::vector<std::pair<uint64_t, uint64_t>>{{100, 40}}));
}

}  // namespace
