// A save whose service is killed while it writes leaves nothing under the file's name: the name
// appears only when a whole file is there, here once the recovery client has sent the save again
// to the service it starts anew.
#include "BuiltService.h"
#include "HeldReadFs.h"
#include "NSFileRecoveryManager.h"
#include "QtTestLoop.h"
#include "ServiceProcesses.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDeviceBytes = 512LL * 1024 * 1024;
constexpr uint64_t kHeldFrom = 16 * 1024 * 1024;
constexpr auto kLimit = std::chrono::seconds(120);

TEST(SaveKilled, AServiceKilledMidWriteLeavesNoFileUnderTheName) {
  TestApplication();
  TemporaryRuntime runtime;
  const std::string target = runtime.path() + "/target";
  fs::create_directories(target);
  // A disk of zeros whose bytes from its first mebibytes on are held back until the service is
  // killed: the service is caught writing the file, never before it starts or after it named it.
  // Its threads read the environment: it is set before and undone once they are gone.
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  UseBuiltService(runtime.path() + "/devices", service.parent_path());
  struct Forgotten {
    ~Forgotten() { ForgetBuiltService(); }
  } forgotten;
  HeldReadFs devices(
      runtime.path() + "/devices", "disk.img", kDeviceBytes,
      [](uint64_t, char* into, size_t size) { std::memset(into, 0, size); }, kHeldFrom);
  if (!devices.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  const ServicesEndedOnLeaving ended(service);

  auto client = NSFileRecoveryManager::Create();
  // A busy machine may take long to start a service under a sanitizer; a lost one is not awaited.
  client->setServiceAnswerLimit(kLimit);
  std::mutex mutex;
  std::vector<std::optional<std::string>> ends;
  client->setHandler([&](const std::optional<std::string>& text) {
    std::lock_guard lock(mutex);
    ends.push_back(text);
  });
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->VolumeName = "disk.img";  // the image's name in the device folder
  record->FileSize = kDeviceBytes;
  record->ReadBlockSize = 8 * 1024 * 1024;
  record->ScanBlockSize = 512;
  const std::string path = target + "/whole.bin";
  client->SaveDeepFile(record, path);

  ASSERT_TRUE(SpinUntil([&] { return devices.HeldReads() > 0; }, kLimit));
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(ends.empty()) << "the save ended before it could be cut off";
  }
  const std::vector<pid_t> first = ServiceProcesses(service);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(::kill(first[0], SIGKILL), 0);
  // Whatever the dead service wrote has no name.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(target));
  devices.Release();

  ASSERT_TRUE(SpinUntil(
      [&] {
        std::lock_guard lock(mutex);
        return !ends.empty();
      },
      kLimit));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(ends[0], std::nullopt);
  }
  EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(kDeviceBytes));
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
  // The poll it armed holds the client until the poll's stop, posted to the main queue, has run.
  std::weak_ptr<NSFileRecoveryManager> gone = client;
  client.reset();
  EXPECT_TRUE(SpinUntil([&] { return gone.expired(); }));
}

}  // namespace
