// A deep scan run by the scan driver through the real service executable, whose process is killed
// half-way: the driver reconnects, the new service starts at the last reported position, and every
// image laid on the device is reported exactly once, whether it lies before or after the kill.
//
// The service's record budget is set to a few dozen records: its scanner waits for every poll,
// so with an image every two MiB the scan cannot finish before the driver's first polls,
// however fast the machine.
#include "BuiltService.h"
#include "CarvingTestSupport.h"
#include "NSScanDataManager.h"
#include "QtTestLoop.h"
#include "ServiceProcesses.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>

namespace {

constexpr int64_t kImageBytes = 512LL * 1024 * 1024;
constexpr int64_t kSpacing = 2LL * 1024 * 1024;
constexpr int64_t kDeviceBlock = 512;
constexpr int64_t kPastOffset = 64LL * 1024 * 1024;
constexpr auto kLimit = std::chrono::seconds(120);
constexpr const char* kRecordBudget = "4096";  // bytes: about forty deep-scan records

struct Laid {
  int64_t offset;
  int64_t size;
  std::string extension;
  auto operator<=>(const Laid&) const = default;
};

// Images of the IMAGE group, one every kSpacing bytes at a varying sector inside the slot.
std::vector<Laid> LayImages(const std::string& path) {
  const std::vector<std::pair<std::string, std::string>> samples = {
      {"sample.png", "png"}, {"sample.jpg", "jpg"}, {"sample.bmp", "bmp"}, {"sample.gif", "gif"}, {"sample.ico", "ico"}};
  std::vector<std::vector<uint8_t>> bytes;
  for (const auto& sample : samples) bytes.push_back(ReadSample(sample.first));
  std::vector<Laid> laid;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, kImageBytes) != 0) return {};
  for (int64_t slot = 0; slot < kImageBytes / kSpacing; ++slot) {
    const size_t which = static_cast<size_t>(slot) % samples.size();
    const int64_t offset = slot * kSpacing + (slot % 7) * 3 * kDeviceBlock;
    const std::vector<uint8_t>& data = bytes[which];
    if (::pwrite(fd, data.data(), data.size(), offset) != static_cast<ssize_t>(data.size())) break;
    laid.push_back({offset, static_cast<int64_t>(data.size()), samples[which].second});
  }
  ::close(fd);
  return laid;
}

struct Seen {
  std::mutex mutex;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::vector<std::optional<std::string>> completions;
};

class DeepScanResume : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    devices = runtime.path() + "/devices";
    std::filesystem::create_directory(devices);
    laid = LayImages(devices + "/disk.img");
    ASSERT_EQ(laid.size(), static_cast<size_t>(kImageBytes / kSpacing));
    service = std::filesystem::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
    UseBuiltService(devices, service.parent_path());
    ::setenv("MIRENDALE_RECORD_BUDGET", kRecordBudget, 1);
  }
  void TearDown() override {
    ::unsetenv("MIRENDALE_RECORD_BUDGET");
    ForgetBuiltService();
  }

  TemporaryRuntime runtime;
  std::string devices;
  std::vector<Laid> laid;
  std::filesystem::path service;
};

TEST_F(DeepScanResume, KilledServiceResumesFromTheLastReportedOffsetAndLosesNothing) {
  auto driver = NSScanDataManager::Create();
  auto seen = std::make_shared<Seen>();
  driver->setHandlerScanProgress([seen](int64_t done, int64_t total, float, float) {
    std::lock_guard lock(seen->mutex);
    seen->progress.emplace_back(done, total);
  });
  driver->setHandlerScanComplete([seen](const std::optional<std::string>& text) {
    std::lock_guard lock(seen->mutex);
    seen->completions.push_back(text);
  });
  auto progressCount = [&] {
    std::lock_guard lock(seen->mutex);
    return seen->progress.size();
  };
  driver->DeepScan("disk.img", "", kDeviceBlock, {"IMAGE"}, 0, kImageBytes);

  ASSERT_TRUE(SpinUntil([&] { return driver->OffsetPoint() >= kPastOffset && driver->AllFileNum() > 0; }, kLimit));
  // Held paused from here on, so that where the next service starts shows in its first report.
  driver->setIsPause(true);
  const std::vector<pid_t> first = ServiceProcesses(service);
  ASSERT_EQ(first.size(), 1u);
  const int64_t reportedBeforeKill = driver->OffsetPoint();
  const int64_t acceptedBeforeKill = driver->AllFileNum();
  ASSERT_LT(acceptedBeforeKill, static_cast<int64_t>(laid.size()));
  ASSERT_EQ(::kill(first[0], SIGKILL), 0);

  // The driver starts a new service on its own; the request it sent carries the position it held.
  std::vector<pid_t> second;
  ASSERT_TRUE(SpinUntil([&] {
    second = ServiceProcesses(service);
    return second.size() == 1 && second[0] != first[0];
  }, kLimit));
  const int64_t resumedFrom = driver->OffsetPoint();
  const size_t progressAtResume = progressCount();
  EXPECT_GE(resumedFrom, reportedBeforeKill);
  EXPECT_FALSE(driver->isComplete());

  // The paused new service reports where it stands: at the resume point, not at the start.
  std::optional<int64_t> firstReport;
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(seen->mutex);
    for (size_t i = progressAtResume; i < seen->progress.size() && !firstReport; ++i)
      if (seen->progress[i].second == kImageBytes) firstReport = seen->progress[i].first;
    return firstReport.has_value();
  }, kLimit));
  EXPECT_GE(*firstReport, resumedFrom);

  driver->setIsPause(false);
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(seen->mutex);
    return !seen->completions.empty();
  }, kLimit));
  EXPECT_TRUE(driver->isComplete());
  {
    std::lock_guard lock(seen->mutex);
    ASSERT_EQ(seen->completions.size(), 1u);
    EXPECT_FALSE(seen->completions[0].has_value() && !seen->completions[0]->empty()) << *seen->completions[0];
  }

  std::multiset<Laid> reported;
  for (const NSFileDataPtr& file : driver->AllScanFileList()) {
    ASSERT_TRUE(file->DeepScanFile());
    const NSDeepScanFileModel& record = *file->DeepScanFile();
    reported.insert({static_cast<int64_t>(record.Base + record.Offset), static_cast<int64_t>(record.FileSize),
                     record.Extname});
  }
  const std::multiset<Laid> expected(laid.begin(), laid.end());
  EXPECT_EQ(reported.size(), expected.size());
  std::vector<Laid> lost, extra;
  std::set_difference(expected.begin(), expected.end(), reported.begin(), reported.end(), std::back_inserter(lost));
  std::set_difference(reported.begin(), reported.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  for (const Laid& each : lost)
    ADD_FAILURE() << "lost: " << each.extension << " at " << each.offset << " (resumed from " << resumedFrom << ")";
  for (const Laid& each : extra)
    ADD_FAILURE() << "reported again or unknown: " << each.extension << " at " << each.offset << " (resumed from "
                  << resumedFrom << ")";
  EXPECT_EQ(driver->AllFileNum(), static_cast<int64_t>(laid.size()));
}

}  // namespace
