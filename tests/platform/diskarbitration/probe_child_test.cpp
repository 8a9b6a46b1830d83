// Probe children beside a device that holds every read (a file of the test's own FUSE file
// system): a held child holds no pipe or file of its parent's, a device gets no second child while
// the first lives, and every child is reaped as it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DeviceProbes.h"
#include "HeldReadFs.h"
#include "OwnChildren.h"
#include "ProbeChild.h"

namespace fs = std::filesystem;
using diskarbitration::DeviceProbes;
using diskarbitration::ProbeChild;

namespace {

constexpr int kSlowMachine = 60000;  // milliseconds
constexpr uint64_t kDeviceBytes = 1024 * 1024;

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(5000);
  }
  return true;
}

// This process's blkid children, running or ended and not yet reaped.
int BlkidChildren() {
  int count = 0;
  for (pid_t child : OwnChildren()) count += ProgramOf(child) == "blkid" ? 1 : 0;
  return count;
}

// A device of zeros whose every read waits until released, in a folder of its own.
class HeldDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a FUSE mount needs root";
    char pattern[] = "/tmp/mirendale-probe-child-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    held = std::make_unique<HeldReadFs>((folder / "held").string(), "disk.img", kDeviceBytes,
                                        [](uint64_t, char* into, size_t size) { std::fill(into, into + size, 0); }, 0);
    if (!held->Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    device = held->Path() + "/disk.img";
  }
  void TearDown() override {
    if (held) held->Release();
    held.reset();
    if (!folder.empty()) fs::remove_all(folder);
    app.reset();
  }

  // The event loop the probes watch their children from.
  void StartEventLoop() {
    static int argc = 1;
    static char name[] = "probe_child_test";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QCoreApplication>(argc, argv);
  }

  fs::path folder;
  std::unique_ptr<HeldReadFs> held;
  std::string device;
  std::unique_ptr<QCoreApplication> app;
};

}  // namespace

TEST_F(HeldDevice, AHeldChildHoldsNoPipeOrFileOfItsParent) {
  // Opened without close-on-exec, as a test runner's log or a library's pipe may be.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const std::string log = (folder / "run.log").string();
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(logFd, 0);
  auto child = ProbeChild::Start(device);
  ASSERT_TRUE(child);
  ASSERT_TRUE(WaitFor([&] { return held->HeldReads() > 0; }, kSlowMachine)) << "the probe never read the device";

  ::close(pipeFds[1]);
  pollfd ended{pipeFds[0], POLLIN, 0};
  EXPECT_EQ(::poll(&ended, 1, 0), 1) << "the held child keeps the pipe open";
  std::error_code error;
  const fs::path open = fs::path("/proc") / std::to_string(child->Pid()) / "fd";
  for (fs::directory_iterator it(open, error), end; !error && it != end; it.increment(error)) {
    const std::string target = fs::read_symlink(it->path(), error).string();
    EXPECT_NE(target, log) << "the held child keeps the log open as " << it->path();
  }
  EXPECT_FALSE(error) << error.message();
  EXPECT_FALSE(child->Reaped()) << "the child ended before it was looked at";
  ::close(pipeFds[0]);
  ::close(logFd);
  // Dropped while held, as a probe given up is: reaped once the device lets it go.
  child.reset();
  held->Release();
  EXPECT_TRUE(WaitFor([] { return BlkidChildren() == 0; }, kSlowMachine)) << "a dropped child was not reaped";
}

TEST_F(HeldDevice, AProbeStartedAgainWaitsForTheHeldChildAndEveryChildIsReaped) {
  StartEventLoop();
  DeviceProbes probes({.answerMs = 100, .giveUpMs = kSlowMachine});
  int answered = 0;
  const auto start = [&] {
    DeviceProbes::Callbacks callbacks;
    callbacks.answered = [&](const diskarbitration::ProbeTags&) { ++answered; };
    probes.Start("held", device, std::move(callbacks));
  };
  start();
  ASSERT_TRUE(WaitFor([&] { return held->HeldReads() > 0; }, kSlowMachine)) << "the probe never read the device";
  // Asked again three times (the device changed, Refresh) while the first child waits on it.
  for (int again = 0; again < 3; ++again) {
    start();
    WaitFor([] { return false; }, 100);
  }
  EXPECT_EQ(BlkidChildren(), 1);
  EXPECT_EQ(held->HeldReads(), 1);

  // The device answers: the probe asked last starts its child once the held one has ended.
  held->Release();
  EXPECT_TRUE(WaitFor([&] { return answered == 1; }, kSlowMachine)) << "the last probe never answered";
  EXPECT_TRUE(WaitFor([] { return BlkidChildren() == 0; }, kSlowMachine)) << "an ended child was not reaped";
  EXPECT_EQ(answered, 1);
}

TEST_F(HeldDevice, ProbesDroppedWhileTheDeviceHoldsTheirChildEndAtOnceAndItIsReapedLater) {
  StartEventLoop();
  {
    DeviceProbes probes({.answerMs = 100, .giveUpMs = kSlowMachine});
    probes.Start("held", device, {});
    ASSERT_TRUE(WaitFor([&] { return held->HeldReads() > 0; }, kSlowMachine)) << "the probe never read the device";
  }
  EXPECT_EQ(BlkidChildren(), 1);
  held->Release();
  EXPECT_TRUE(WaitFor([] { return BlkidChildren() == 0; }, kSlowMachine)) << "the child left behind was not reaped";
}
