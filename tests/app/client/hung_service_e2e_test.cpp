// Clients of the real service executable whose process is stopped (SIGSTOP) while it owes them an
// answer: each gives up once the answer limit has passed, says so the way a lost service does, and
// ends the service process, which then reads and writes nothing more. A stop of a save ends the
// service's write the same way.
#include "BuiltService.h"
#include "CarvingTestSupport.h"
#include "HeldReadFs.h"
#include "NSFilePreviewManager.h"
#include "NSFileRecoveryManager.h"
#include "NSScanDataManager.h"
#include "QtTestLoop.h"
#include "RecoveryFailure.h"
#include "ServiceProcesses.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kImageBytes = 256LL * 1024 * 1024;
constexpr std::chrono::milliseconds kAnswerLimit{1000};
constexpr auto kLimit = std::chrono::seconds(120);
constexpr uint64_t kStartedBytes = 4 * 1024 * 1024;
constexpr const char* kRecordBudget = "4096";  // bytes: the deep scan waits for the polls

class HungService : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    devices = runtime.path() + "/devices";
    target = runtime.path() + "/target";
    fs::create_directories(devices);
    fs::create_directories(target);
    // A picture every two MiB: the deep scan reports records all the way, and with the small
    // record budget cannot end before it is stopped.
    const std::vector<uint8_t> png = ReadSample("sample.png");
    const int fd = ::open((devices + "/disk.img").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kImageBytes), 0);
    for (int64_t offset = 0; offset < kImageBytes; offset += 2 * 1024 * 1024)
      ASSERT_EQ(::pwrite(fd, png.data(), png.size(), offset), static_cast<ssize_t>(png.size()));
    ::close(fd);
    service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
    UseBuiltService(devices, service.parent_path());
    ::setenv("MIRENDALE_RECORD_BUDGET", kRecordBudget, 1);
  }
  void TearDown() override {
    for (pid_t left : ServiceProcesses(service)) ::kill(left, SIGKILL);
    ::unsetenv("MIRENDALE_RECORD_BUDGET");
    ForgetBuiltService();
  }

  // The one service process, stopped.
  pid_t StopTheService() {
    const std::vector<pid_t> running = ServiceProcesses(service);
    EXPECT_EQ(running.size(), 1u);
    if (running.size() != 1) return -1;
    EXPECT_EQ(::kill(running[0], SIGSTOP), 0);
    return running[0];
  }

  bool ServiceEnded(pid_t pid) {
    return SpinUntil(
        [&] {
          const std::vector<pid_t> running = ServiceProcesses(service);
          return std::find(running.begin(), running.end(), pid) == running.end();
        },
        std::chrono::seconds(10));
  }

  std::shared_ptr<NSDeepScanFileModel> WholeDevice() const {
    auto record = std::make_shared<NSDeepScanFileModel>();
    record->VolumeName = "disk.img";
    record->FileSize = kImageBytes;
    record->Extname = "png";
    record->ReadBlockSize = 1024 * 1024;
    record->ScanBlockSize = 512;
    return record;
  }

  TemporaryRuntime runtime;
  std::string devices;
  std::string target;
  fs::path service;
};

// The end texts a client reports on its reply thread, read on the test's.
class EndTexts {
 public:
  std::function<void(const std::optional<std::string>&)> Handler() {
    return [this](const std::optional<std::string>& text) {
      std::lock_guard lock(mutex_);
      texts_.push_back(text);
    };
  }
  bool WaitForFirst() {
    return SpinUntil([&] { return !Taken().empty(); }, kLimit);
  }
  std::vector<std::optional<std::string>> Taken() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::optional<std::string>> texts_;
};

TEST_F(HungService, ADeepScanGivesUpOnItAndEndsIt) {
  EndTexts completions;
  auto driver = NSScanDataManager::Create();
  driver->setHandlerScanComplete(completions.Handler());
  driver->DeepScan("disk.img", "", 512, {"IMAGE"}, 0, kImageBytes);
  ASSERT_TRUE(SpinUntil([&] { return driver->AllFileNum() > 0; }, kLimit));
  // Once it runs: a service that starts under a sanitizer may take longer to answer first.
  driver->setServiceAnswerLimit(kAnswerLimit);
  const pid_t stopped = StopTheService();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(completions.WaitForFirst());
  EXPECT_GE(std::chrono::steady_clock::now() - start, kAnswerLimit);
  EXPECT_EQ(completions.Taken()[0], std::string(NSScanDataManager::kScanServiceLost));
  // Not left to read the disk on once it runs again.
  EXPECT_TRUE(ServiceEnded(stopped));
}

TEST_F(HungService, APreviewSaysItCouldNotBeMadeAndEndsIt) {
  auto preview = NSFilePreviewManager::Create();
  const NSFileDataPtr file = NSFileData::CreateDeep(WholeDevice(), "");
  std::mutex mutex;
  int answers = 0;
  bool nothing = false;
  auto ask = [&] {
    preview->Preview(file, {}, [&](std::optional<PreviewBytes> image, std::optional<std::string> text) {
      std::lock_guard lock(mutex);
      ++answers;
      nothing = !image && !text;
    });
  };
  // A live service answers, however long a busy machine takes to start it under a sanitizer.
  preview->setServiceAnswerLimit(kLimit);
  ask();
  ASSERT_TRUE(SpinUntil(
      [&] {
        std::lock_guard lock(mutex);
        return answers == 1;
      },
      kLimit));
  preview->setServiceAnswerLimit(kAnswerLimit);
  const pid_t stopped = StopTheService();
  const auto start = std::chrono::steady_clock::now();
  ask();
  ASSERT_TRUE(SpinUntil(
      [&] {
        std::lock_guard lock(mutex);
        return answers == 2;
      },
      kLimit));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kAnswerLimit);
  EXPECT_TRUE(nothing);
  EXPECT_TRUE(ServiceEnded(stopped));
}

// A save whose service hangs ends as one whose service was lost; a save stopped while the service
// writes ends as stopped. Either way the service is ended and nothing partial of the file is left.
TEST_F(HungService, ASaveItHangsInOrThatIsStoppedEndsWithItAndLeavesNothing) {
  // The disk's bytes from its first mebibytes on are held back, so the service is caught writing
  // the file, never before it starts or after it named the whole file.
  const std::vector<uint8_t> png = ReadSample("sample.png");
  const auto diskBytes = [&png](uint64_t offset, char* into, size_t size) {
    std::memset(into, 0, size);
    constexpr uint64_t kEvery = 2 * 1024 * 1024;
    for (uint64_t picture = offset / kEvery * kEvery; picture < offset + size; picture += kEvery) {
      const uint64_t from = std::max(offset, picture), to = std::min(offset + size, picture + png.size());
      if (from < to) std::memcpy(into + (from - offset), png.data() + (from - picture), to - from);
    }
  };
  for (const bool hung : {true, false}) {
    SCOPED_TRACE(hung ? "hung" : "stopped");
    const std::string heldDevices = runtime.path() + "/held";
    UseBuiltService(heldDevices, service.parent_path());
    HeldReadFs held(heldDevices, "disk.img", kImageBytes, diskBytes, kStartedBytes);
    if (!held.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    const ServicesEndedOnLeaving ended(service);
    EndTexts ends;
    auto client = NSFileRecoveryManager::Create();
    client->setHandler(ends.Handler());
    client->setServiceAnswerLimit(kLimit);  // until the service is held
    client->SaveDeepFile(WholeDevice(), target + "/whole.png");
    std::vector<pid_t> running;
    ASSERT_TRUE(SpinUntil([&] { return (running = ServiceProcesses(service)).size() == 1; }, kLimit));
    ASSERT_TRUE(SpinUntil([&] { return held.HeldReads() > 0; }, kLimit));
    client->setServiceAnswerLimit(kAnswerLimit);
    // A process blocked in a read its file system has taken up dies only once the read is
    // answered, as on a disk that hangs: the held read is let go once the service is told to die.
    std::atomic<bool> watching{true};
    std::thread releaser([&] {
      while (watching && !ToldToDie(running[0])) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      held.Release();
    });
    struct Joined {
      std::atomic<bool>& watching;
      std::thread& thread;
      ~Joined() {
        watching = false;
        thread.join();
      }
    } joined{watching, releaser};
    if (hung) {
      StopTheService();
    } else {
      client->StopSave();
      // Asked for while the service is held; let go then, so a stop that waits for the writer's
      // next read is not held up by the test.
      held.Release();
    }
    ASSERT_TRUE(ends.WaitForFirst());
    EXPECT_EQ(ends.Taken()[0], std::string(hung ? NSFileRecoveryManager::kServiceSilent : kRecoveryStopped));
    EXPECT_TRUE(ServiceEnded(running[0]));
    EXPECT_TRUE(fs::is_empty(target)) << "something of the file was left";
    SpinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(ends.Taken().size(), 1u);
  }
}

}  // namespace
