// A disk whose reads hang beside a healthy one: a loop device backed by a file of the tests' own
// FUSE file system that holds every read (a stand-in for a stick that stopped answering), next to
// a loop device of a FAT32 image. The list shows the healthy volume at once and the hung disk by
// its size, Refresh shows the hung one's file system once it answers, and the application ends at
// once on SIGTERM while the read hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "AutoclearLoop.h"
#include "HeldReadFs.h"
#include "NSDiskManager.h"
#include "ProcText.h"
#include "StartedAppEnvironment.h"
#include "ToolRunner.h"
#include "UdevDeviceSource.h"

namespace fs = std::filesystem;

namespace {

constexpr int kListedWithin = 2000;  // milliseconds
constexpr int kEndedWithin = 3000;
constexpr int kSlowMachine = 60000;

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(5000);
  }
  return true;
}

// A FAT image made by the tool in a file of its own; empty when it could not be made.
std::string MadeFatImage(const fs::path& path, int megabytes, const std::string& options) {
  { std::ofstream(path.string(), std::ios::binary); }
  fs::resize_file(path, static_cast<uintmax_t>(megabytes) * 1024 * 1024);
  if (!RunTool("mkfs.fat " + options + " '" + path.string() + "' >/dev/null 2>&1")) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

NSDiskModelPtr ModelOf(const NSDiskManager& manager, const std::string& device) {
  const QString name = QString::fromStdString(device.substr(std::strlen("/dev/")));
  for (const NSDiskModelPtr& model : manager.AllDiskList()) {
    if (model->DAMediaBSDName() == name) return model;
  }
  return nullptr;
}

// True when a child of the process reads the device: its command line names it.
bool ChildReads(pid_t parent, const std::string& device) {
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    const std::string stat = ProcText(it->path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || ppid != parent) continue;
    const std::string arguments = ProcText(it->path() / "cmdline");
    for (size_t from = 0; from < arguments.size();) {
      const size_t end = arguments.find('\0', from);
      if (arguments.substr(from, end - from) == device) return true;
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
  return false;
}

// The held disk (a FAT16 image whose every read waits), the healthy one (FAT32) and a folder.
class HungDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and a FUSE mount need root";
    if (!HaveTool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat is not installed";
    if (::access("/dev/loop-control", W_OK) != 0) GTEST_SKIP() << "loop devices cannot be made here";
    char pattern[] = "/var/tmp/mirendale-hung-disk-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    heldImage = MadeFatImage(folder / "held.img", 16, "-F 16 -n HELDSTICK");
    ASSERT_FALSE(heldImage.empty());
    ASSERT_FALSE(MadeFatImage(folder / "healthy.img", 40, "-F 32 -n HEALTHY").empty());
    held = std::make_unique<HeldReadFs>(
        (folder / "held").string(), "disk.img", heldImage.size(),
        [this](uint64_t offset, char* into, size_t size) { std::memcpy(into, heldImage.data() + offset, size); }, 0);
    if (!held->Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    heldLoop = std::make_unique<AutoclearLoop>(held->Path() + "/disk.img", false);
    healthyLoop = std::make_unique<AutoclearLoop>((folder / "healthy.img").string(), false);
    if (heldLoop->Device().empty() || healthyLoop->Device().empty()) GTEST_SKIP() << "no loop device could be attached";
  }

  void TearDown() override {
    // The last close of the loop device waits for the read it holds: let it go first.
    if (held) held->Release();
    healthyLoop.reset();
    heldLoop.reset();
    held.reset();
    if (!folder.empty()) fs::remove_all(folder);
  }

  // The kernel names of the two loop devices, which the disk lists are confined to.
  std::string HeldName() const { return heldLoop->Device().substr(5); }
  std::string HealthyName() const { return healthyLoop->Device().substr(5); }

  fs::path folder;
  std::string heldImage;
  std::unique_ptr<HeldReadFs> held;
  std::unique_ptr<AutoclearLoop> heldLoop, healthyLoop;
};

}  // namespace

TEST_F(HungDisk, OthersAreListedAtOnceItByItsSizeAndRefreshShowsItsFileSystemOnceItAnswers) {
  int argc = 1;
  char name[] = "hung_disk_e2e_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  diskarbitration::DescriptionEnvironment environment;
  // Given up soon, so that it is Refresh that shows the answer, not the first probe.
  environment.probeLimits.giveUpMs = 1500;
  environment.confinedTo = std::set<std::string>{HeldName(), HealthyName()};
  NSDiskManager manager(std::make_unique<diskarbitration::UdevDeviceSource>(environment));
  QElapsedTimer started;
  started.start();
  manager.LoadManager();

  NSDiskModelPtr healthy;
  ASSERT_TRUE(WaitFor([&] { return (healthy = ModelOf(manager, healthyLoop->Device())) != nullptr; }, kListedWithin))
      << "the healthy volume is not listed while the other disk hangs";
  EXPECT_EQ(healthy->DAVolumeType(), "MS-DOS (FAT32)");
  EXPECT_EQ(healthy->Name(), "HEALTHY");
  EXPECT_TRUE(manager.LogicalDiskList().contains(healthy));

  NSDiskModelPtr hung;
  ASSERT_TRUE(WaitFor([&] { return (hung = ModelOf(manager, heldLoop->Device())) != nullptr; }, kListedWithin))
      << "the hung disk is not listed";
  EXPECT_GT(held->HeldReads(), 0) << "the disk was described without being read";
  EXPECT_EQ(hung->DAMediaSize(), static_cast<int64_t>(heldImage.size()));
  EXPECT_TRUE(hung->DAVolumeKind().isEmpty());
  // As any disk without a known file system that may be read: offered to the deep scan.
  EXPECT_EQ(hung->ReadState(), DiskReadStateReadable);
  EXPECT_TRUE(manager.PhysicalDiskList().contains(hung));
  EXPECT_LT(started.elapsed(), kListedWithin + 1000);

  // Past the give-up, the answer that comes with the release is no one's until Refresh asks again.
  WaitFor([] { return false; }, environment.probeLimits.giveUpMs + 200);
  held->Release();
  WaitFor([] { return false; }, 300);
  ASSERT_EQ(ModelOf(manager, heldLoop->Device()), hung);
  manager.Reprobe();
  NSDiskModelPtr answered;
  ASSERT_TRUE(WaitFor(
      [&] {
        answered = ModelOf(manager, heldLoop->Device());
        return answered && answered != hung;
      },
      kSlowMachine))
      << "Refresh did not list the disk anew once it answered";
  EXPECT_EQ(answered->DAVolumeType(), "MS-DOS (FAT16)");
  EXPECT_EQ(answered->Name(), "HELDSTICK");
  EXPECT_EQ(answered->ReadState(), DiskReadStateReadable);
  EXPECT_TRUE(manager.LogicalDiskList().contains(answered));
  EXPECT_FALSE(manager.AllDiskList().contains(hung));
}

TEST_F(HungDisk, TheApplicationEndsAtOnceOnSigtermWhileTheReadHangs) {
  const fs::path build = fs::canonical(MIRENDALE_BUILD_DIR);
  const std::string application = (build / "bin/MirendaleRecovery").string();
  ASSERT_TRUE(fs::exists(application)) << application;
  const std::string scratch = (folder / "app").string();
  std::vector<std::string> variables = StartedAppEnvironment(scratch, HeldName() + "," + HealthyName());
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  fs::create_directories(scratch);
  const std::string output = scratch + "/output";
  const pid_t started = ::fork();
  if (started == 0) {
    // Its output goes to a file: a process left behind holds no pipe of the test runner.
    const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0 || ::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(126);
    char* arguments[] = {const_cast<char*>(application.c_str()), nullptr};
    ::execve(application.c_str(), arguments, environment.data());
    ::_exit(127);
  }
  ASSERT_GT(started, 0);
  // Ended however the test ends: the held read goes first, so the process can end.
  struct Ended {
    pid_t pid;
    HeldReadFs& held;
    bool taken = false;
    ~Ended() {
      if (taken) return;
      ::kill(pid, SIGKILL);
      held.Release();
      ::waitpid(pid, nullptr, 0);
    }
  } ended{started, *held};
  // Once the application probes the hung disk, and its list has had time to take it.
  QElapsedTimer timer;
  timer.start();
  bool reading = false;
  while (!(reading = ChildReads(started, heldLoop->Device())) && timer.elapsed() < kSlowMachine)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(reading) << "the application never probed the hung disk";
  std::this_thread::sleep_for(std::chrono::milliseconds(kListedWithin));
  EXPECT_GT(held->HeldReads(), 0);

  ::kill(started, SIGTERM);
  timer.restart();
  int status = 0;
  pid_t gone = 0;
  while ((gone = ::waitpid(started, &status, WNOHANG)) == 0 && timer.elapsed() < kEndedWithin)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ended.taken = gone == started;
  EXPECT_EQ(gone, started) << "the application was still there " << timer.elapsed() << " ms after SIGTERM";
  if (gone == started) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}
