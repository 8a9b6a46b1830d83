// Saves with their ends told, through the real service executable: a run of many small files is
// bound by the work, not by a timer; a stop during a large file's save removes the unfinished
// file and leaves the service, and another connection's scan on it, running.
#include "BuiltService.h"
#include "DeepScanRange.h"
#include "CarvingTestSupport.h"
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
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr auto kLimit = std::chrono::seconds(120);
constexpr size_t kInFlight = 32;  // as the recovery window keeps them

class SaveFlights : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    devices = runtime.path() + "/devices";
    target = runtime.path() + "/target";
    fs::create_directories(devices);
    fs::create_directories(target);
    service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
    UseBuiltService(devices, service.parent_path());
  }
  void TearDown() override {
    for (pid_t left : ServiceProcesses(service)) ::kill(left, SIGKILL);
    ::unsetenv("MIRENDALE_RECORD_BUDGET");
    ForgetBuiltService();
  }

  // An image of `bytes` bytes in the device folder, each byte telling its offset apart.
  void MakeImage(const std::string& name, int64_t bytes) {
    std::vector<char> data(static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    std::ofstream(devices + "/" + name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
  }

  TemporaryRuntime runtime;
  std::string devices;
  std::string target;
  fs::path service;
};

// Saves handed to the client at most `inFlight` at a time, as the recovery window does; counts
// their ends.
class Flights {
 public:
  explicit Flights(size_t inFlight) : most_(inFlight) {}
  NSFileRecoveryManager::EndHandler Take() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return sent_ - ended_.size() < most_; });
    ++sent_;
    return [this](const std::optional<std::string>& text) {
      std::lock_guard lock(mutex_);
      ended_.push_back(text);
      room_.notify_all();
    };
  }
  std::vector<std::optional<std::string>> WaitForAll() {
    std::unique_lock lock(mutex_);
    room_.wait_for(lock, kLimit, [&] { return ended_.size() == sent_; });
    return ended_;
  }

 private:
  const size_t most_;
  std::mutex mutex_;
  std::condition_variable room_;
  size_t sent_ = 0;
  std::vector<std::optional<std::string>> ended_;
};

// A file waiting on a poll timer costs at least its interval (10 ms), whatever the machine; the
// work of a small file costs about one round trip to the service and the file's creation. So
// each round recovers a slice of small files and, interleaved with it, asks the same service the
// same number of questions one after another and copies the same bytes into files here: the
// recovery's median stays within a small multiple of that baseline's, on a busy machine as on a
// quiet one, and every file is byte-exact.
TEST_F(SaveFlights, ManySmallFilesAreBoundByTheWorkNotByATimer) {
  constexpr int kRounds = 4;
  constexpr int kFilesPerRound = 500;
  constexpr uint64_t kFileBytes = 3000;
  MakeImage("small.img", kRounds * kFilesPerRound * kFileBytes);
  std::vector<char> image(static_cast<size_t>(kRounds * kFilesPerRound * kFileBytes));
  std::ifstream(devices + "/small.img", std::ios::binary)
      .read(image.data(), static_cast<std::streamsize>(image.size()));

  auto client = NSFileRecoveryManager::Create();
  ScanServiceConnection questions = MakeScanServiceConnection([] {}, [] {});
  SayHello(questions, "test", false);
  auto askOnce = [&] {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    questions.proxy->SaveFileHandler([&](uint64_t, uint64_t, std::optional<std::string>, bool) {
      std::lock_guard lock(mutex);
      done = true;
      answered.notify_all();
    });
    std::unique_lock lock(mutex);
    return answered.wait_for(lock, kLimit, [&] { return done; });
  };
  ASSERT_TRUE(askOnce());  // the service runs

  std::vector<double> recovery, baseline;
  const std::string plain = runtime.path() + "/plain";
  for (int round = 0; round < kRounds; ++round) {
    const uint64_t first = static_cast<uint64_t>(round) * kFilesPerRound;
    auto start = std::chrono::steady_clock::now();
    Flights flights(kInFlight);
    for (uint64_t i = first; i < first + kFilesPerRound; ++i)
      client->SaveDeepFileWithEnd(DeepScanRange("small.img", i * kFileBytes, kFileBytes),
                                  target + "/" + std::to_string(i) + ".bin", flights.Take());
    const std::vector<std::optional<std::string>> ends = flights.WaitForAll();
    recovery.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(ends.size(), static_cast<size_t>(kFilesPerRound));
    for (const auto& end : ends) EXPECT_FALSE(end.has_value()) << *end;

    start = std::chrono::steady_clock::now();
    fs::create_directories(plain + std::to_string(round));
    for (uint64_t i = first; i < first + kFilesPerRound; ++i) {
      ASSERT_TRUE(askOnce());
      std::ofstream(plain + std::to_string(round) + "/" + std::to_string(i) + ".bin", std::ios::binary)
          .write(image.data() + i * kFileBytes, kFileBytes);
    }
    baseline.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  for (uint64_t i = 0; i < kRounds * kFilesPerRound; ++i) {
    std::ifstream saved(target + "/" + std::to_string(i) + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes, std::string(image.data() + i * kFileBytes, kFileBytes)) << i;
  }
  std::sort(recovery.begin(), recovery.end());
  std::sort(baseline.begin(), baseline.end());
  const double ratio = (recovery[1] + recovery[2]) / (baseline[1] + baseline[2]);
  std::printf("recovery %.3f s, baseline %.3f s a round of %d files: ratio %.2f\n", (recovery[1] + recovery[2]) / 2,
              (baseline[1] + baseline[2]) / 2, kFilesPerRound, ratio);
  // A 10 ms poll per file would make this about 50 here.
  EXPECT_LT(ratio, 5.0);
  DropScanServiceConnection(std::move(questions));
}

// Stop during a large file's save: the service stops the write and removes the file, the save
// ends as stopped, and the service, with the deep scan another connection runs on it, goes on.
TEST_F(SaveFlights, AStopDuringALargeFileRemovesItAndLeavesTheServiceAndAnotherScanRunning) {
  constexpr int64_t kImageBytes = 256LL * 1024 * 1024;
  ::setenv("MIRENDALE_RECORD_BUDGET", "4096", 1);  // the scan waits for its polls: it outlasts the save
  const std::vector<uint8_t> png = ReadSample("sample.png");
  const int fd = ::open((devices + "/disk.img").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kImageBytes), 0);
  for (int64_t offset = 0; offset < kImageBytes; offset += 2 * 1024 * 1024)
    ASSERT_EQ(::pwrite(fd, png.data(), png.size(), offset), static_cast<ssize_t>(png.size()));
  ::close(fd);

  std::mutex mutex;
  std::vector<std::optional<std::string>> scanEnds;
  auto driver = NSScanDataManager::Create();
  driver->setHandlerScanComplete([&](const std::optional<std::string>& text) {
    std::lock_guard lock(mutex);
    scanEnds.push_back(text);
  });
  driver->DeepScan("disk.img", "", 512, {"IMAGE"}, 0, kImageBytes);
  ASSERT_TRUE(SpinUntil([&] { return driver->AllFileNum() > 0; }, kLimit));
  const std::vector<pid_t> running = ServiceProcesses(service);
  ASSERT_EQ(running.size(), 1u);
  auto written = [pid = running[0]] { return ServiceWrittenBytes(pid); };

  auto client = NSFileRecoveryManager::Create();
  std::vector<std::optional<std::string>> saveEnds;
  auto record = DeepScanRange("disk.img", 0, kImageBytes, 1024 * 1024);
  const uint64_t before = written();
  client->SaveDeepFileWithEnd(record, target + "/whole.png", [&](const std::optional<std::string>& text) {
    std::lock_guard lock(mutex);
    saveEnds.push_back(text);
  });
  // Acted on once the service has written the file's first mebibytes (the scan's answers are a
  // few KiB a poll).
  ASSERT_TRUE(SpinUntil([&] { return written() - before >= 4u * 1024 * 1024; }, kLimit));
  client->RequestStop();
  ASSERT_TRUE(SpinUntil(
      [&] {
        std::lock_guard lock(mutex);
        return !saveEnds.empty();
      },
      kLimit));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(saveEnds, (std::vector<std::optional<std::string>>{std::string(kRecoveryStopped)}));
  }
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_EQ(ServiceProcesses(service), running);

  // The scan goes on to its end on the same service.
  ASSERT_TRUE(SpinUntil(
      [&] {
        std::lock_guard lock(mutex);
        return !scanEnds.empty();
      },
      kLimit));
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(scanEnds[0].has_value()) << *scanEnds[0];
  }
  EXPECT_EQ(ServiceProcesses(service), running);
  EXPECT_GE(driver->AllFileNum(), kImageBytes / (2 * 1024 * 1024));
}

}  // namespace
