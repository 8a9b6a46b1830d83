#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "AutoclearLoop.h"
#include "NSDiskManager.h"
#include "ToolRunner.h"
#include "UdevDeviceSource.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kImageSectors = 131072;  // 64 MiB
constexpr uint64_t kPartitionStart = 2048;
constexpr int kChangeSeenWithin = 120000;  // milliseconds

class Collector : public NSDiskManagerDelegate {
 public:
  void AddLogicalDisk(const NSDiskModelPtr& model) override { logical.push_back(model); }
  void AddPhysicalDisk(const NSDiskModelPtr& model) override { physical.push_back(model); }
  void RemoveDisk(const NSDiskModelPtr& model) override { removed.push_back(model); }
  std::vector<NSDiskModelPtr> logical, physical, removed;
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

}  // namespace

TEST(DiskLoop, AttachedFAT32ImageAppearsLiveAsAnMsdosVolume) {
  if (::geteuid() != 0) GTEST_SKIP() << "making loop devices needs root";
  for (const char* tool : {"sfdisk", "mkfs.fat", "partx"}) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  if (::access("/dev/loop-control", W_OK) != 0) GTEST_SKIP() << "no /dev/loop-control: loop devices cannot be made";

  std::string pattern = (fs::temp_directory_path() / "mirendale-loopfat-XXXXXX").string();
  int fd = ::mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Gone with the loop device once it is attached, or at the end of this scope.
  struct RemovedImage {
    ~RemovedImage() { fs::remove(path); }
    std::string path;
  } image{pattern};
  fs::resize_file(pattern, kImageSectors * 512);
  // Attached blank, so that the list can be confined to it before it listens; its volume comes
  // live once the table and the file system are written and the kernel is told of the partition.
  AutoclearLoop attached(pattern, true);
  if (attached.Device().empty()) GTEST_SKIP() << "no loop device could be attached here";
  const std::string loopName = attached.Device().substr(5);

  int argc = 1;
  char name[] = "disk_loop_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Collector collector;
  diskarbitration::DescriptionEnvironment environment;
  environment.confinedTo = std::set<std::string>{loopName};
  NSDiskManager manager(std::make_unique<diskarbitration::UdevDeviceSource>(environment));
  manager.setDelegate(&collector);
  if (!manager.LoadManager()) GTEST_SKIP() << "the udev monitor is not available here";
  WaitFor([] { return false; }, 300);  // the first burst

  // Written through the device, whose cache the first probe filled; the kernel learns of the
  // partition only once its file system is whole.
  const std::string device = attached.Device();
  ASSERT_TRUE(RunTool("printf 'label: dos\\n" + std::to_string(kPartitionStart) + ",,c\\n' | sfdisk -q --no-reread '" +
                      device + "'"));
  uint64_t partitionKiB = (kImageSectors - kPartitionStart) / 2;
  ASSERT_TRUE(RunTool("mkfs.fat -I -F 32 -n MIRLOOP --offset " + std::to_string(kPartitionStart) + " '" + device +
                      "' " + std::to_string(partitionKiB)));
  fs::remove(pattern);
  ASSERT_TRUE(RunTool("partx -a " + device));

  // The first model of the volume, the one its removal takes away; the waits end as soon as the
  // manager has seen the change, and a busy machine may take long.
  NSDiskModelPtr volume;
  bool appeared = WaitFor(
      [&] {
        for (const auto& model : collector.logical) {
          if (!volume && model->WholeBSDName() == QString::fromStdString(loopName)) volume = model;
        }
        return volume != nullptr;
      },
      kChangeSeenWithin);
  ASSERT_TRUE(appeared) << "no volume of " << attached.Device() << " appeared";
  EXPECT_EQ(volume->DAMediaBSDName(), QString::fromStdString(loopName + "p1"));
  EXPECT_EQ(volume->DAVolumeKind(), "msdos");
  EXPECT_EQ(volume->DAVolumeType(), "MS-DOS (FAT32)");
  EXPECT_EQ(volume->Name(), "MIRLOOP");
  EXPECT_EQ(volume->DAMediaSize(), static_cast<int64_t>((kImageSectors - kPartitionStart) * 512));
  EXPECT_EQ(volume->ReadState(), DiskReadStateReadable);
  EXPECT_TRUE(manager.LogicalDiskList().contains(volume));

  RunTool("partx -d " + attached.Device());
  attached.Detach();
  EXPECT_TRUE(WaitFor([&] { return std::find(collector.removed.begin(), collector.removed.end(), volume) !=
                                   collector.removed.end(); },
                      kChangeSeenWithin));
  EXPECT_FALSE(manager.AllDiskList().contains(volume));
  // Nothing but the test's own device was listed.
  for (const auto* models : {&collector.logical, &collector.physical}) {
    for (const auto& model : *models)
      EXPECT_TRUE(diskarbitration::WithinConfinement(environment.confinedTo, model->DAMediaBSDName().toStdString()))
          << model->DAMediaBSDName().toStdString();
  }
  manager.setDelegate(nullptr);
}
