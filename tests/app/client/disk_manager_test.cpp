/*
 * Runs an NSDiskManager on a scripted device source and checks what comes out: its lists, the
 * system volume, the lookups by path and by name, and the calls to its delegate. A test passes the
 * disks already present to Start, then makes the source report disks that appear, vanish, change
 * or get mounted. The checks follow each report directly, so they count on the manager having
 * handled it when the source's call returns. The last test searches from a second thread while the
 * lists change.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <thread>

#include "DiskFixtures.h"
#include "NSDiskManager.h"
#include "ScriptedDeviceSource.h"

using namespace diskarbitration;

namespace {

// Puts every callback into one vector, so a single comparison checks the order across additions
// and removals as well as their number.
class RecordingDelegate : public NSDiskManagerDelegate {
 public:
  void AddLogicalDisk(const NSDiskModelPtr& model) override { calls.push_back("logical " + Name(model)); }
  void AddPhysicalDisk(const NSDiskModelPtr& model) override { calls.push_back("physical " + Name(model)); }
  void RemoveDisk(const NSDiskModelPtr& model) override { calls.push_back("remove " + Name(model)); }
  std::vector<std::string> calls;

 private:
  static std::string Name(const NSDiskModelPtr& model) { return model->DAMediaBSDName().toStdString(); }
};

class DiskManagerTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before the source moves into the manager, and the delegate is set
  // before LoadManager because the disks in present are reported while it loads. A failed
  // ASSERT_TRUE returns from Start only; the calling test goes on.
  void Start(std::vector<DiskAppearance> present = {}) {
    auto owned = std::make_unique<ScriptedDeviceSource>(std::move(present));
    source = owned.get();
    manager = std::make_unique<NSDiskManager>(std::move(owned), std::make_shared<FakeReadProbe>(true, false));
    manager->setDelegate(&delegate);
    ASSERT_TRUE(manager->LoadManager());
  }

  static QStringList Names(const QList<NSDiskModelPtr>& models) {
    QStringList names;
    for (const auto& model : models) names << model->DAMediaBSDName();
    return names;
  }

  // Declared before manager and so destroyed after it, since the manager is given a plain pointer
  // to it.
  RecordingDelegate delegate;
  // Owned by the manager: use it only after Start and while manager exists.
  ScriptedDeviceSource* source = nullptr;
  std::unique_ptr<NSDiskManager> manager;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(DiskManagerTest, FirstBurstSortsDisksIntoPhysicalAndLogicalLists) {
  // MakeDisk takes device name, kind, volume name, mount point, size and whole disk. A disk with a
  // kind is listed as logical and one without as physical, so vda and sdb1 land in one list and
  // sdb in the other.
  Start({MakeDisk("vda", "ext4", "", "/"), MakeDisk("sdb"), MakeDisk("sdb1", "msdos", "", "", 500, "sdb")});
  EXPECT_EQ(delegate.calls, (Calls{"logical vda", "physical sdb", "logical sdb1"}));
  EXPECT_EQ(Names(manager->AllDiskList()), (QStringList{"vda", "sdb", "sdb1"}));
  EXPECT_EQ(Names(manager->PhysicalDiskList()), QStringList{"sdb"});
  EXPECT_EQ(Names(manager->LogicalDiskList()), (QStringList{"vda", "sdb1"}));
  ASSERT_TRUE(manager->SysDiskModel());
  EXPECT_EQ(manager->SysDiskModel()->DAMediaBSDName(), "vda");
  EXPECT_EQ(manager->AllDiskList()[2]->WholeBSDName(), "sdb");
  EXPECT_EQ(manager->AllDiskList()[1]->WholeBSDName(), "");
}

TEST_F(DiskManagerTest, ExcludedMediaNamesStayOutOfTheShownLists) {
  Start();
  source->Appear(MakeDisk("sda1", "msdos", "EFI System Partition", "/boot/efi"));
  source->Appear(MakeDisk("sda2", "", "Recovery"));
  source->Appear(MakeDisk("sda3", "", "recovery"));  // another case is not excluded
  EXPECT_EQ(delegate.calls, Calls{"physical sda3"});
  EXPECT_EQ(manager->AllDiskList().size(), 3);
  EXPECT_EQ(Names(manager->PhysicalDiskList()), QStringList{"sda3"});
  // Lookups still find the excluded ones.
  EXPECT_EQ(manager->PathGetDiskModel("/boot/efi/EFI")->DAMediaBSDName(), "sda1");
  // The size must match exactly, so this also relies on 1000000 being the size MakeDisk gives when
  // none is passed.
  EXPECT_EQ(manager->SearchDisk("Recovery", "", 1000000)->DAMediaBSDName(), "sda2");
}

TEST_F(DiskManagerTest, OnlyAVolumeAtRootWhenAddedBecomesTheSystemVolume) {
  Start({MakeDisk("sdb1", "msdos")});
  // sdb1 was added without a mount point, and mounting it at the root later leaves the system
  // volume unset.
  source->Mount("sdb1", "/");
  EXPECT_FALSE(manager->SysDiskModel());
}

TEST_F(DiskManagerTest, DisappearRemovesTheFirstModelOfThatNameEachTime) {
  // The two sdb1 disks differ on purpose: the first is logical with size 100, the second physical
  // with size 200. What is left after one removal therefore tells which model went.
  Start({MakeDisk("sdb1", "msdos", "", "", 100), MakeDisk("sdc"), MakeDisk("sdb1", "", "", "", 200)});
  source->Disappear("sdb1");
  EXPECT_EQ(Names(manager->AllDiskList()), (QStringList{"sdc", "sdb1"}));
  EXPECT_TRUE(manager->LogicalDiskList().isEmpty());
  EXPECT_EQ(manager->AllDiskList()[1]->DAMediaSize(), 200);
  source->Disappear("sdb1");
  source->Disappear("sdb1");  // nothing left of that name
  source->Disappear("sdz");
  EXPECT_EQ(delegate.calls,
            (Calls{"logical sdb1", "physical sdc", "physical sdb1", "remove sdb1", "remove sdb1"}));
  EXPECT_EQ(Names(manager->AllDiskList()), QStringList{"sdc"});
}

TEST_F(DiskManagerTest, ChangeIsARemovalAndANewModel) {
  Start({MakeDisk("loop0")});
  // Holding the old model also keeps its address from being reused, so the pointer comparison
  // below really shows a new object.
  NSDiskModelPtr before = manager->AllDiskList().front();
  source->Change(MakeDisk("loop0", "", "", "", 4096));
  EXPECT_EQ(delegate.calls, (Calls{"physical loop0", "remove loop0", "physical loop0"}));
  ASSERT_EQ(manager->AllDiskList().size(), 1);
  EXPECT_NE(manager->AllDiskList().front(), before);
  EXPECT_EQ(before->DAMediaBSDName(), "loop0");  // whoever holds the old model keeps a valid one
}

TEST_F(DiskManagerTest, MountAndUnmountUpdateEveryMatchingModelAndCallItsHandler) {
  Start({MakeDisk("sdb1", "msdos"), MakeDisk("sdb2", "exfat")});
  int updates = 0;
  NSDiskModelPtr model = manager->AllDiskList().front();
  model->setHandlerUpdateInfo([&] { ++updates; });
  // A directory that exists, because the model is expected to report the free space at its mount
  // point.
  QString mountPoint = QDir::tempPath();

  source->Mount("sdb1", mountPoint.toStdString());
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(model->DAVolumePath(), mountPoint);
  EXPECT_TRUE(model->MediaFreeSize());
  EXPECT_TRUE(manager->AllDiskList()[1]->DAVolumePath().isEmpty());

  // Unmounting goes by mount point, not by device name; no model has this one, so the count stays
  // at 1.
  source->Unmount("/elsewhere");
  EXPECT_EQ(updates, 1);
  source->Unmount(mountPoint.toStdString());
  EXPECT_EQ(updates, 2);
  EXPECT_TRUE(model->DAVolumePath().isEmpty());
  EXPECT_FALSE(model->MediaFreeSize());
  EXPECT_EQ(model->GetFreeSize(), "");

  source->Mount("sdb1", mountPoint.toStdString());
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(model->DAVolumePath(), mountPoint);
  // Mounts change neither the lists nor the delegate.
  EXPECT_EQ(delegate.calls, (Calls{"logical sdb1", "logical sdb2"}));
}

TEST_F(DiskManagerTest, PathLookupMatchesWholeComponentsAndTheDeepestMountPoint) {
  // "/media/USB2/x" begins with the text "/media/USB" but belongs to sdc1, and
  // "/media/USB/inner/a" lies under both sdb1 and sdd1, where the deeper mount wins. Whatever
  // matches no other mount falls back to vda at the root. sde1 is unmounted and only named USB, so
  // "USB/" does not find it.
  Start({MakeDisk("vda", "ext4", "", "/"), MakeDisk("sdb1", "msdos", "", "/media/USB"),
         MakeDisk("sdc1", "exfat", "", "/media/USB2"), MakeDisk("sdd1", "ntfs", "", "/media/USB/inner"),
         MakeDisk("sde1", "msdos", "USB")});
  struct {
    const char* path;
    const char* expected;
  } table[] = {{"/media/USB/photos", "sdb1"}, {"/media/USB", "sdb1"},         {"/media/USB/", "sdb1"},
               {"/media/USB2/x", "sdc1"},     {"/media/USB/inner/a", "sdd1"}, {"/media/US", "vda"},
               {"/home/me/Desktop", "vda"},   {"", "vda"},                    {"USB/", "vda"}};
  for (const auto& row : table) {
    NSDiskModelPtr model = manager->PathGetDiskModel(row.path);
    ASSERT_TRUE(model) << row.path;
    EXPECT_EQ(model->DAMediaBSDName(), row.expected) << row.path;
  }
}

TEST_F(DiskManagerTest, PathLookupWithoutSystemVolumeGivesNothing) {
  Start({MakeDisk("sdb1", "msdos", "", "/media/USB")});
  EXPECT_FALSE(manager->PathGetDiskModel("/home/me"));
}

TEST_F(DiskManagerTest, SearchDiskMatchesNameKindAndSizeExactly) {
  // Only the case of the kind differs. An empty kind matches both disks and the first in the list
  // wins, while "ntfs" passes over sdb1.
  Start({MakeDisk("sdb1", "NTFS", "Data", "", 5000), MakeDisk("sdc1", "ntfs", "Data", "", 5000)});
  EXPECT_EQ(manager->SearchDisk("Data", "", 5000)->DAMediaBSDName(), "sdb1");
  EXPECT_EQ(manager->SearchDisk("Data", "ntfs", 5000)->DAMediaBSDName(), "sdc1");
  EXPECT_FALSE(manager->SearchDisk("Data", "ntfs", 5001));
  EXPECT_FALSE(manager->SearchDisk("data", "", 5000));
  // Every match, in list order: what an import offers to choose from.
  auto devices = [&](const QString& kind) {
    QStringList names;
    for (const auto& model : manager->SearchDisks("Data", kind, 5000)) names << model->DAMediaBSDName();
    return names;
  };
  EXPECT_EQ(devices(""), (QStringList{"sdb1", "sdc1"}));
  EXPECT_EQ(devices("ntfs"), QStringList{"sdc1"});
}

// The import thread searches while the GUI thread changes the lists.
TEST_F(DiskManagerTest, SearchFromAnotherThreadWhileListsChange) {
  Start();
  std::atomic<bool> done{false};
  std::atomic<int> found{0};
  // Keep ASSERT macros out of the stretch up to join: an early return would destroy a running
  // std::thread, which ends the whole program.
  std::thread importer([&] {
    while (!done) {
      if (manager->SearchDisk("Data", "", 5000)) ++found;
    }
  });
  // Of 2000 additions at most 667 are taken away again, one for each i divisible by 3, so the list
  // cannot be empty at the end.
  for (int i = 0; i < 2000; ++i) {
    source->Appear(MakeDisk("sdb" + std::to_string(i % 7), "ntfs", "Data", "", 5000));
    if (i % 3 == 0) source->Disappear("sdb" + std::to_string(i % 5));
  }
  done = true;
  importer.join();
  EXPECT_GT(manager->AllDiskList().size(), 0);
}
