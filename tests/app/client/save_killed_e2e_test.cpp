// A save whose service is killed while it writes leaves nothing under the file's name: the name
// appears only when a whole file is there, here once the recovery client has sent the save again
// to the service it starts anew.
#include "ActingForUser.h"
#include "BuiltService.h"
#include "DeepScanRange.h"
#include "HeldReadFs.h"
#include "MountedVolume.h"
#include "NSFileRecoveryManager.h"
#include "RecoveryFailure.h"
#include "QtTestLoop.h"
#include "ServiceProcesses.h"
#include "ScanServiceConnection.h"
#include "XPCTestSupport.h"
#include "../../platform/foundation/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDeviceBytes = 512LL * 1024 * 1024;
constexpr uint64_t kHeldFrom = 16 * 1024 * 1024;
constexpr auto kLimit = std::chrono::seconds(120);

// A disk of zeros whose bytes from its first mebibytes on are held back until the test lets them
// go: the service is caught writing a file, never before it starts or after it named it; the
// built service reads it, and writes into an empty target folder. The file system's threads read
// the environment: it is set before they start and undone once they are gone.
struct HeldDiskService {
  explicit HeldDiskService(uint64_t heldFrom = kHeldFrom) : heldFrom(heldFrom) {
    TestApplication();
    fs::create_directories(target);
  }

  const uint64_t heldFrom;
  TemporaryRuntime runtime;
  const std::string target = runtime.path() + "/target";
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  const BuiltServiceInUse builtService{runtime.path() + "/devices", service.parent_path().string()};
  HeldReadFs devices{runtime.path() + "/devices", "disk.img", kDeviceBytes,
                     [](uint64_t, char* into, size_t size) { std::memset(into, 0, size); }, heldFrom};
  const ServicesEndedOnLeaving ended{service};

  // A busy machine may take long to start a service under a sanitizer; a lost one is not awaited.
  static std::shared_ptr<NSFileRecoveryManager> NewClient() {
    auto client = NSFileRecoveryManager::Create();
    client->setServiceAnswerLimit(kLimit);
    return client;
  }
};

// A found file of `size` bytes at the start of the held disk, read a mebibyte at a time.
std::shared_ptr<NSDeepScanFileModel> FileAtDiskStart(uint64_t size) {
  return DeepScanRange("disk.img", 0, size, 1024 * 1024);
}

// The poll a client armed holds it until the poll's stop, posted to the main queue, has run: a
// client dropped is awaited, so that it is not taken for a leak.
void DropClient(std::shared_ptr<NSFileRecoveryManager>& client) {
  std::weak_ptr<NSFileRecoveryManager> gone = client;
  client.reset();
  EXPECT_TRUE(SpinUntil([&] { return gone.expired(); }));
}

TEST(SaveKilled, AServiceKilledMidWriteLeavesNoFileUnderTheName) {
  HeldDiskService held;
  if (!held.devices.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  const std::string& target = held.target;
  const fs::path& service = held.service;
  HeldReadFs& devices = held.devices;

  auto client = HeldDiskService::NewClient();
  std::mutex mutex;
  std::vector<std::optional<std::string>> ends;
  client->setHandler([&](const std::optional<std::string>& text) {
    std::lock_guard lock(mutex);
    ends.push_back(text);
  });
  const auto record = DeepScanRange("disk.img", 0, kDeviceBytes, 8 * 1024 * 1024);  // the whole held disk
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
  DropClient(client);
}

// A service killed just after it gave a file its name, before its answer left: the file lies whole
// under its name and counts as saved, rather than being sent again to fail on its own name; the
// save behind it is sent again and written. A file of the same size another user put at the name
// meanwhile is not the save's: the save is sent again, fails on the name, and leaves that file be.
TEST(SaveKilled, AFileNamedWholeBeforeItsServiceWasKilledCountsAsSaved) {
  constexpr uid_t kOther = 4100091;
  for (const bool ours : {true, false}) {
    SCOPED_TRACE(ours ? "the service's file" : "another user's file");
    HeldDiskService held;
    if (!held.devices.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    auto client = HeldDiskService::NewClient();
    auto told = std::make_shared<std::pair<std::mutex, std::map<std::string, std::optional<std::string>>>>();
    auto endOf = [told](std::string name) {
      return [told, name](const std::optional<std::string>& text) {
        std::lock_guard lock(told->first);
        told->second.emplace(name, text);
      };
    };
    const std::string named = held.target + "/named.bin";
    client->SaveDeepFileWithEnd(FileAtDiskStart(2 * kHeldFrom), named, endOf("named"));
    client->SaveDeepFileWithEnd(FileAtDiskStart(1024 * 1024), held.target + "/next.bin", endOf("next"));
    ASSERT_TRUE(SpinUntil([&] { return held.devices.HeldReads() > 0; }, kLimit));
    const std::vector<pid_t> first = ServiceProcesses(held.service);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    // What the killed service leaves when it named the file just before it went, or what another
    // user put there. The loss is acted on from the event loop, which does not run meanwhile.
    { std::ofstream(named, std::ios::binary); }
    fs::resize_file(named, 2 * kHeldFrom);
    if (!ours) {
      ASSERT_EQ(::chown(named.c_str(), kOther, kOther), 0);
    }
    held.devices.Release();

    ASSERT_TRUE(SpinUntil(
        [&] {
          std::lock_guard lock(told->first);
          return told->second.size() == 2;
        },
        kLimit));
    {
      std::lock_guard lock(told->first);
      EXPECT_EQ(told->second["named"].has_value(), !ours);
      EXPECT_EQ(told->second["next"], std::nullopt);
    }
    struct stat info {};
    ASSERT_EQ(::stat(named.c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), 2 * kHeldFrom);
    EXPECT_EQ(info.st_uid, ours ? ::geteuid() : kOther);
    EXPECT_EQ(fs::file_size(held.target + "/next.bin"), static_cast<uintmax_t>(1024 * 1024));
    DropClient(client);
  }
}

// A stop, asked for (Stop) or forced (the end of the stop's grace), that comes while the client
// reopens the connection its killed service lost: the saves that waited for the reopening end as
// saves their service's end kept from being saved, not as stopped ones nor as saves of a service
// that could not be ended, and none is sent again, so nothing is written after the stop. A save
// sent after it runs as usual.
TEST(SaveKilled, AStopWhileALostServiceIsReplacedSendsNothingAgain) {
  enum class Stop { asked, forced };
  for (const Stop stop : {Stop::asked, Stop::forced}) {
    SCOPED_TRACE(stop == Stop::asked ? "asked" : "forced");
    HeldDiskService held;
    if (!held.devices.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    const std::string& target = held.target;
    const fs::path& service = held.service;
    HeldReadFs& devices = held.devices;

    auto client = HeldDiskService::NewClient();
    // Held by the ends too: an end that came late (a fault) finds them still there.
    struct Ends {
      std::mutex mutex;
      std::vector<std::optional<std::string>> texts;
    };
    const auto told = std::make_shared<Ends>();
    std::mutex& mutex = told->mutex;
    std::vector<std::optional<std::string>>& ends = told->texts;
    auto end = [told](const std::optional<std::string>& text) {
      std::lock_guard lock(told->mutex);
      told->texts.push_back(text);
    };
    // The first is held inside the hold; the two behind it would be written at once.
    client->SaveDeepFileWithEnd(FileAtDiskStart(2 * kHeldFrom), target + "/held.bin", end);
    client->SaveDeepFileWithEnd(FileAtDiskStart(1024 * 1024), target + "/second.bin", end);
    client->SaveDeepFileWithEnd(FileAtDiskStart(1024 * 1024), target + "/third.bin", end);
    ASSERT_TRUE(SpinUntil([&] { return devices.HeldReads() > 0; }, kLimit));
    const std::vector<pid_t> first = ServiceProcesses(service);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    devices.Release();
    // The event loop, which reopens the connection, is not run while the stop comes.
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (!client->Reopening() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(client->Reopening());
    if (stop == Stop::asked)
      client->RequestStop();
    else
      client->StopSave();
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(ends, (std::vector<std::optional<std::string>>(3, std::string(NSFileRecoveryManager::kServiceEnded))));
      ends.clear();
    }
    // The service writes saves in the order sent: a save's end after the stop comes after any
    // save sent again would have been written.
    client->SaveDeepFileWithEnd(FileAtDiskStart(1024 * 1024), target + "/after.bin", end);
    ASSERT_TRUE(SpinUntil(
        [&] {
          std::lock_guard lock(mutex);
          return !ends.empty();
        },
        kLimit));
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(ends, (std::vector<std::optional<std::string>>{std::nullopt}));
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(target)) written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"after.bin"});
    DropClient(client);
  }
}

// As root acting for a user, every save is written with the user's rights whichever socket
// carries it. The recovery client's save, and saves sent straight on one connection before and
// after its service was killed: the connection opens a new socket unseen for the first request
// after the loss, and nothing told the socket before reaches the new one.
TEST(SaveKilled, ASaveOnASocketOpenedAnewIsTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  constexpr uid_t kUser = 4100071;
  // Before the disk's threads start and after they end: libfuse reads the environment as it
  // starts a thread, and a change of it meanwhile is a race. The service reads none of it.
  const ActingForUser forUser(kUser);
  HeldDiskService held;
  if (!held.devices.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  // A folder the user reaches, unlike the runtime folder.
  TemporaryFolder scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const std::string target = scratch.file("target");
  fs::create_directory(target);
  ::chown(target.c_str(), kUser, kUser);
  const auto record = DeepScanRange("disk.img", 0, 64 * 1024);  // before the hold
  const auto ownerOf = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? std::optional<uid_t>(info.st_uid) : std::nullopt;
  };
  {
    auto client = HeldDiskService::NewClient();
    std::atomic<bool> ended{false};
    client->SaveDeepFileWithEnd(record, target + "/client.bin",
                                [&](const std::optional<std::string>&) { ended = true; });
    ASSERT_TRUE(SpinUntil([&] { return ended.load(); }, kLimit));
    EXPECT_EQ(ownerOf(target + "/client.bin"), kUser);
    DropClient(client);
  }

  std::atomic<int> lost{0};
  ScanServiceConnection service = MakeScanServiceConnection([&] { ++lost; }, [] {});
  SayHello(service, "test", false);
  const auto save = [&](const std::string& name) {
    std::atomic<bool> ended{false};
    service.proxy->SaveDeepScanFileFor(record->JsonData(), target + "/" + name, kUser, kUser,
                                       [&](uint64_t, uint64_t, std::optional<std::string>, bool) { ended = true; });
    EXPECT_TRUE(SpinUntil([&] { return ended.load(); }, kLimit)) << name;
  };
  save("before.bin");
  const std::vector<pid_t> first = ServiceProcesses(held.service);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(::kill(first[0], SIGKILL), 0);
  ASSERT_TRUE(SpinUntil([&] { return lost.load() > 0; }, kLimit));
  save("after.bin");
  EXPECT_NE(ServiceProcesses(held.service), first) << "the save after the loss went to the same service";
  for (const char* name : {"before.bin", "after.bin"}) EXPECT_EQ(ownerOf(target + "/" + name), kUser) << name;
  service.connection->invalidate();
}

// SIGTERM or SIGINT to a service writing a save onto a FAT volume (fusefat), which holds no
// unnamed file, so the file lies under its part name, while the save waits for its disk: the
// service ends as it does with its starter. The part's name goes at once (FUSE keeps the file,
// still open, under a hidden name of its own until the service has gone), the save is never
// answered as done, and once the disk answers and the service has gone nothing of it is left.
TEST(SaveKilled, ASignalledServiceLeavesNoPartOnFat) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal));
    MountedVolume fat(MountedVolume::Kind::Fusefat, 64);
    if (!fat.Skip().empty()) GTEST_SKIP() << fat.Skip();
    HeldDiskService held(1024 * 1024);
    if (!held.devices.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    // However the case ends, the held read goes before the service is ended, which it would hold.
    struct ReleasedOnLeaving {
      HeldReadFs& devices;
      ~ReleasedOnLeaving() { devices.Release(); }
    } released{held.devices};
    // The names in the volume, one after another; FUSE's own hidden ones only when asked for.
    const auto names = [&fat](bool hiddenToo) {
      std::string found;
      for (const auto& entry : fs::directory_iterator(fat.Path())) {
        const std::string name = entry.path().filename().string();
        if (hiddenToo || name.rfind(".fuse_hidden", 0) != 0) found += name + " ";
      }
      return found;
    };

    const auto lost = std::make_shared<std::atomic<bool>>(false);
    ScanServiceConnection service = MakeScanServiceConnection([lost] { *lost = true; }, [] {});
    SayHello(service, "test", false);
    struct Ends {
      std::mutex mutex;
      std::vector<std::optional<std::string>> failures;
    };
    const auto told = std::make_shared<Ends>();
    service.proxy->SaveDeepScanFileWithEnd(
        FileAtDiskStart(8 * 1024 * 1024)->JsonData(), fat.Path() + "/whole.bin",
        [told](uint64_t, uint64_t, std::optional<std::string> failure, bool finished) {
          std::lock_guard lock(told->mutex);
          if (finished) told->failures.push_back(failure);
        });
    const auto noneDone = [&told] {
      std::lock_guard lock(told->mutex);
      for (const auto& failure : told->failures)
        if (!failure) return false;
      return true;
    };
    // Held past its first mebibyte, written under its part name.
    ASSERT_TRUE(SpinUntil([&] { return held.devices.HeldReads() > 0 && !names(false).empty(); }, kLimit));
    const std::string part = names(false);
    ASSERT_TRUE(part.rfind(".mirendale-", 0) == 0 && part.find(' ') + 1 == part.size()) << part;
    {
      std::lock_guard lock(told->mutex);
      ASSERT_TRUE(told->failures.empty()) << "the save ended before the signal";
    }
    const std::vector<pid_t> running = ServiceProcesses(held.service);
    ASSERT_EQ(running.size(), 1u);
    ASSERT_EQ(::kill(running[0], signal), 0);

    EXPECT_TRUE(SpinUntil([&] { return names(false).empty(); }, kLimit)) << names(false);
    EXPECT_TRUE(noneDone());
    held.devices.Release();
    EXPECT_TRUE(SpinUntil([&] { return ServiceProcesses(held.service).empty(); }, kLimit));
    EXPECT_TRUE(SpinUntil([&] { return names(true).empty(); }, kLimit)) << names(true);
    EXPECT_TRUE(SpinUntil([&] { return lost->load(); }, kLimit));
    EXPECT_TRUE(noneDone());
    service.connection->invalidate();
  }
}

}  // namespace
