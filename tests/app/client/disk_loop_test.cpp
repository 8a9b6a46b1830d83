#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "NSDiskManager.h"
#include "ToolRunner.h"
#include "UdevDeviceSource.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kImageSectors = 131072;  // 64 MiB
constexpr uint64_t kPartitionStart = 2048;

class Collector : public NSDiskManagerDelegate {
 public:
  void AddLogicalDisk(const NSDiskModelPtr& model) override { logical.push_back(model); }
  void AddPhysicalDisk(const NSDiskModelPtr& model) override { physical.push_back(model); }
  void RemoveDisk(const NSDiskModelPtr& model) override { removed.push_back(model); }
  std::vector<NSDiskModelPtr> logical, physical, removed;
};

// A temp image attached to a loop device; detached (and its partitions dropped) whatever happens.
class AttachedImage {
 public:
  ~AttachedImage() {
    if (!device.empty()) {
      RunTool("partx -d " + device);
      RunTool("losetup -d " + device);
    }
    if (!image.empty()) fs::remove(image);
  }
  std::string image;
  std::string device;  // /dev/loopN
};

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ::usleep(10000);
  }
  return true;
}

std::string Attach(const std::string& image) {
  std::string command = "losetup -f --show -P '" + image + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[256] = {};
  std::string device = std::fgets(line, sizeof line, pipe) ? line : "";
  ::pclose(pipe);
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  return device.rfind("/dev/loop", 0) == 0 ? device : std::string();
}

}  // namespace

TEST(DiskLoop, AttachedFAT32ImageAppearsLiveAsAnMsdosVolume) {
  if (::geteuid() != 0) GTEST_SKIP() << "making loop devices needs root";
  for (const char* tool : {"losetup", "sfdisk", "mkfs.fat", "partx"}) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  if (::access("/dev/loop-control", W_OK) != 0) GTEST_SKIP() << "no /dev/loop-control: loop devices cannot be made";

  AttachedImage attached;
  std::string pattern = (fs::temp_directory_path() / "loopfatXXXXXX").string();
  int fd = ::mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  attached.image = pattern;
  fs::resize_file(pattern, kImageSectors * 512);
  ASSERT_TRUE(RunTool("printf 'label: dos\\n" + std::to_string(kPartitionStart) + ",,c\\n' | sfdisk -q '" + pattern + "'"));
  uint64_t partitionKiB = (kImageSectors - kPartitionStart) / 2;
  ASSERT_TRUE(RunTool("mkfs.fat -F 32 -n MIRLOOP --offset " + std::to_string(kPartitionStart) + " '" + pattern + "' " +
                      std::to_string(partitionKiB)));

  int argc = 1;
  char name[] = "disk_loop_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Collector collector;
  NSDiskManager manager(std::make_unique<diskarbitration::UdevDeviceSource>());
  manager.setDelegate(&collector);
  if (!manager.LoadManager()) GTEST_SKIP() << "the udev monitor is not available here";
  WaitFor([] { return false; }, 300);  // the first burst

  attached.device = Attach(pattern);
  if (attached.device.empty()) GTEST_SKIP() << "losetup could not attach an image here";
  std::string loopName = attached.device.substr(5);
  // A kernel without partition-table parsers leaves the table to user space.
  std::string sysPartition = "/sys/class/block/" + loopName + "p1";
  if (!WaitFor([&] { return fs::exists(sysPartition); }, 1500)) RunTool("partx -a " + attached.device);

  NSDiskModelPtr volume;
  bool appeared = WaitFor(
      [&] {
        for (const auto& model : collector.logical) {
          if (model->WholeBSDName() == QString::fromStdString(loopName)) volume = model;
        }
        return volume != nullptr;
      },
      10000);
  ASSERT_TRUE(appeared) << "no volume of " << attached.device << " appeared";
  EXPECT_EQ(volume->DAMediaBSDName(), QString::fromStdString(loopName + "p1"));
  EXPECT_EQ(volume->DAVolumeKind(), "msdos");
  EXPECT_EQ(volume->DAVolumeType(), "MS-DOS (FAT32)");
  EXPECT_EQ(volume->Name(), "MIRLOOP");
  EXPECT_EQ(volume->DAMediaSize(), static_cast<int64_t>((kImageSectors - kPartitionStart) * 512));
  EXPECT_EQ(volume->ReadState(), DiskReadStateReadable);
  EXPECT_TRUE(manager.LogicalDiskList().contains(volume));

  RunTool("partx -d " + attached.device);
  RunTool("losetup -d " + attached.device);
  attached.device.clear();
  EXPECT_TRUE(WaitFor([&] { return std::find(collector.removed.begin(), collector.removed.end(), volume) !=
                                   collector.removed.end(); },
                      10000));
  EXPECT_FALSE(manager.AllDiskList().contains(volume));
  manager.setDelegate(nullptr);
}
