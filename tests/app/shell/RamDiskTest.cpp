/*
 * Drives the two RAM-disk managers through creation, mount notices, ejection and clean-up. In the
 * fixture tests the mounts exist only in a table, while folders and files are really made in a
 * temporary folder, so both the commands issued and the traces on disk can be compared. The
 * managers reach the table by two ways, direct mount operations and a runner for privileged
 * commands, and each way keeps its own record. The last test uses real mounts instead and needs
 * root.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <set>

#include "NSVirtualDiskManage.h"
#include "PropertyList.h"
#include "QtTestLoop.h"
#include "ShellTestSupport.h"
#include "StandardPaths.h"
#include "TmpDiskManager.h"

namespace {

// Mounts only in a table: a mount or bind command marks its last argument mounted; an unmount,
// direct or privileged, empties the folder.
class FakeMounts {
 public:
  // The returned functions hold a pointer to this object, as does the one from Runner, so it must
  // outlive every manager built with them.
  MountOperations Operations() {
    MountOperations operations;
    operations.isMountPoint = [this](const std::string& path) { return m_Mounted.count(path) != 0; };
    operations.unmount = [this](const std::string& path) {
      // Recorded before the outcome is known, so m_Unmounted lists attempts, including refused
      // ones.
      m_Unmounted.push_back(path);
      // When direct unmounts are refused, the table is left untouched and the volume still counts
      // as mounted for a later privileged command.
      return !m_OnlyPrivilegedUnmounts && Unmount(path);
    };
    return operations;
  }
  ramdisk::PrivilegedRunner Runner() {
    return [this](const std::vector<std::string>& argv) {
      // Failed commands are recorded too, so a test can see what was tried even with m_Works off.
      m_Commands.push_back(argv);
      if (!m_Works) return false;
      // An unmount is recognised by rebuilding the command from the last argument and comparing
      // the whole list. Whatever does not match counts as a mount onto that last argument, so a
      // new kind of command would need its own branch here.
      if (argv == ramdisk::UnmountCommand(argv.back())) return Unmount(argv.back());
      m_Mounted.insert(argv.back());
      return true;
    };
  }

  bool m_Works = true;
  // As for an ordinary user: only the administrator's unmount command unmounts.
  bool m_OnlyPrivilegedUnmounts = false;
  std::set<std::string> m_Mounted;
  std::vector<std::vector<std::string>> m_Commands;
  std::vector<std::string> m_Unmounted;

 private:
  bool Unmount(const std::string& path) {
    // A path that is not in the table fails and keeps its files, as nothing was mounted there.
    if (m_Mounted.erase(path) == 0) return false;
    // What was written went with the volume; the empty mount folder stays.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
    return true;
  }
};

std::vector<std::string> TmpfsFor(uint64_t bytes, const std::string& path) {
  return ramdisk::TmpfsMountCommand(bytes, path, ramdisk::DesktopOwner());
}

// An empty name or a size of 0 leaves the key out altogether, which is how the tests build
// incomplete entries. A negative size is still written.
foundation::PlistValue Entry(const std::string& name, int64_t size) {
  auto entry = foundation::PlistValue::Dictionary();
  if (!name.empty()) entry.set("name", foundation::PlistValue::String(name));
  if (size != 0) entry.set("size", foundation::PlistValue::Integer(size));
  return entry;
}

class TmpDisks : public ::testing::Test {
 protected:
  TmpDisks()
      : m_Defaults(m_Folder.file("defaults.plist")),
        m_Manager(m_Folder.file("Volumes"), m_Fake.Operations(), m_Fake.Runner(), &m_Defaults) {}

  // The order of these members matters: the folder supplies paths to the ones below it, and the
  // manager holds functions into m_Fake and a pointer to m_Defaults. Being declared last, it is
  // built last and destroyed first.
  TemporaryFolder m_Folder;
  FakeMounts m_Fake;
  foundation::NSUserDefaults m_Defaults;
  TmpDiskManager m_Manager;
};

}  // namespace

TEST_F(TmpDisks, CreationMountsATmpfsOfTheSectorsAndWritesMarkerAndFolders) {
  bool completed = false;
  // Of the four folder names one is usable: "../out" would climb out of the volume, "/abs" is
  // absolute and "c/" ends in a slash. The bad ones are skipped without failing the creation.
  ASSERT_TRUE(m_Manager.createTmpDiskWithName("Scratch", 2048, false, true, false, {"a/b", "../out", "/abs", "c/"},
                                              [&] { completed = true; }));
  const std::string path = m_Manager.pathForName("Scratch");
  ASSERT_EQ(m_Fake.m_Commands.size(), 1u);
  // The size is given in sectors of 512 bytes, so 2048 sectors ask for 1048576 bytes.
  EXPECT_EQ(m_Fake.m_Commands[0], TmpfsFor(2048 * 512, path));
  EXPECT_TRUE(completed);
  const auto marker = foundation::ReadPropertyListFile(path + "/.sovrenDisk");
  ASSERT_TRUE(marker && marker->find("backup"));
  EXPECT_EQ(marker->find("backup")->asBool(), false);
  EXPECT_TRUE(Exists(path + "/a/b"));
  EXPECT_FALSE(Exists(m_Folder.file("Volumes/out")));
  EXPECT_FALSE(Exists(path + "/c"));
  EXPECT_FALSE(m_Defaults.objectExists(kAutoCreateKey));
}

TEST_F(TmpDisks, UnusableNamesAndTakenPathsAreRefused) {
  WriteText(m_Manager.pathForName("taken"), "x");
  for (const std::string name : {"", ".", "..", "a/b", "taken"})
    EXPECT_FALSE(m_Manager.createTmpDiskWithName(name, 8, true, false, false, {}, {})) << name;
  EXPECT_FALSE(m_Manager.createTmpDiskWithName("zero", 0, true, false, false, {}, {}));
  // Refusal comes before any side effect: no mount is tried and nothing enters the auto-create
  // list.
  EXPECT_TRUE(m_Fake.m_Commands.empty());
  EXPECT_FALSE(m_Defaults.objectExists(kAutoCreateKey));
}

TEST_F(TmpDisks, FailedMountStillCompletesButWritesNothingIntoTheFolder) {
  m_Fake.m_Works = false;
  bool completed = false;
  // The return value does not report the mount: it is true, and the completion runs, although the
  // command failed. The missing marker is what tells that no volume is there.
  EXPECT_TRUE(m_Manager.createTmpDiskWithName("Scratch", 8, false, false, true, {"f"}, [&] { completed = true; }));
  EXPECT_TRUE(completed);
  EXPECT_FALSE(Exists(m_Manager.pathForName("Scratch") + "/.sovrenDisk"));
}

TEST_F(TmpDisks, RegistryKeepsOneEntryPerNameRegardlessOfCase) {
  ASSERT_TRUE(m_Manager.createTmpDiskWithName("Cache", 64, true, true, true, {"x"}, {}));
  // The second creation succeeds, as the two names are different paths, but the entry already
  // registered is kept unchanged. The size therefore stays 64 and not 128.
  ASSERT_TRUE(m_Manager.createTmpDiskWithName("CACHE", 128, true, false, false, {}, {}));
  const auto known = m_Manager.knownVolumesWithNames({});
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].name, "Cache");
  EXPECT_EQ(known[0].size, 64u);
  EXPECT_TRUE(known[0].indexed);
  EXPECT_TRUE(known[0].hidden);
  EXPECT_EQ(known[0].folders, std::vector<std::string>{"x"});
}

TEST_F(TmpDisks, KnownVolumesNeedANameAndASizeAndMatchTheSet) {
  m_Defaults.setObject(kAutoCreateKey, foundation::PlistValue::Array({Entry("one", 8), Entry("two", 16), Entry("", 8),
                                                                     Entry("nosize", 0), Entry("neg", -5),
                                                                     foundation::PlistValue::String("junk")}));
  // An empty set of names means no filter. Four of the six entries drop out: no name, no size, a
  // negative size, and a value that is not a dictionary.
  EXPECT_EQ(m_Manager.knownVolumesWithNames({}).size(), 2u);
  const auto two = m_Manager.knownVolumesWithNames({"two", "nosize"});
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].name, "two");

  // A plain file now occupies the path of "one", so the automatic creation passes over it and goes
  // on to "two" with 16 * 512 = 8192 bytes.
  WriteText(m_Manager.pathForName("one"), "x");
  m_Manager.autoCreateVolumesWithNames({});
  ASSERT_EQ(m_Fake.m_Commands.size(), 1u);
  EXPECT_EQ(m_Fake.m_Commands[0], TmpfsFor(16 * 512, m_Manager.pathForName("two")));
}

TEST_F(TmpDisks, EjectUnmountsMountedVolumesAndRecreatesThemOnRequest) {
  m_Defaults.setObject(kAutoCreateKey, foundation::PlistValue::Array({Entry("one", 8), Entry("two", 16)}));
  m_Manager.autoCreateVolumesWithNames({});
  // Forgets the two creation commands, so that what is recorded from here on comes from the
  // ejections.
  m_Fake.m_Commands.clear();
  m_Manager.ejectVolumesWithNames({"one"}, false);
  EXPECT_EQ(m_Fake.m_Unmounted, std::vector<std::string>{m_Manager.pathForName("one")});
  EXPECT_TRUE(m_Fake.m_Commands.empty());
  m_Manager.ejectVolumesWithNames({"one", "two"}, true);
  // "one" was ejected before and is no longer mounted, so it is not recreated even though it is
  // named again. The unmount of "two" went the direct way and adds no command, which leaves its
  // new mount as the single entry.
  ASSERT_EQ(m_Fake.m_Commands.size(), 1u);
  EXPECT_EQ(m_Fake.m_Commands[0], TmpfsFor(16 * 512, m_Manager.pathForName("two")));
}

class PreviewVolume : public ::testing::Test {
 protected:
  PreviewVolume() : m_Manager(m_Folder.path(), m_Fake.Operations(), m_Fake.Runner()) { TestApplication(); }

  TemporaryFolder m_Folder;
  FakeMounts m_Fake;
  NSVirtualDiskManage m_Manager;
};

// Created at its volume path, moved on its mount notification into the hidden folder, created anew
// when it leaves the hidden folder.
TEST_F(PreviewVolume, LivesInTheHiddenFolderAndIsRecreatedWhenItLeaves) {
  const std::string volume = m_Manager.PathForName(".sovren");
  const std::string hidden = m_Manager.PathDirForName();
  m_Manager.RetCreateVirtualDisk();
  ASSERT_EQ(m_Manager.VirtualDiskName(), volume);
  // One unit of the size is 1250 sectors of 512 bytes, or 640000 bytes: a size of 200 gives 250000
  // sectors and 128000000 bytes.
  const auto sectors = static_cast<uint64_t>(m_Manager.nVirtualDiskSize()) * 1250;
  EXPECT_EQ(m_Fake.m_Commands.back(), TmpfsFor(sectors * 512, volume));
  EXPECT_GE(m_Manager.nVirtualDiskSize(), 200);
  EXPECT_LE(m_Manager.nVirtualDiskSize(), 1000);

  // A notice for some other path must not start the move.
  m_Manager.diskMounted(m_Folder.file("elsewhere"));
  EXPECT_EQ(m_Fake.m_Commands.size(), 1u);
  m_Manager.diskMounted(volume);
  EXPECT_TRUE(m_Manager.VirtualDiskDev().has_value());
  // The move is a bind mount onto the hidden folder followed by an unmount of the volume path. In
  // the other order the tmpfs would lose its last mount, and its contents with it.
  EXPECT_EQ(m_Fake.m_Commands.back(), ramdisk::BindMountCommand(volume, hidden));
  EXPECT_EQ(m_Fake.m_Unmounted, std::vector<std::string>{volume});
  EXPECT_EQ(m_Fake.m_Mounted, std::set<std::string>{hidden});

  // The move itself causes this notice, so it must not count as a loss; otherwise every move would
  // set off another creation.
  m_Manager.diskUnmounted(volume);
  EXPECT_EQ(m_Fake.m_Commands.size(), 2u);
  EXPECT_TRUE(m_Manager.isUnmount(hidden));
  // Imitates the hidden volume disappearing. The folder at the volume path can be removed with a
  // plain remove because the fake unmount has emptied it.
  m_Fake.m_Mounted.clear();
  std::filesystem::remove(volume);
  m_Manager.diskUnmounted(hidden);
  const auto again = static_cast<uint64_t>(m_Manager.nVirtualDiskSize()) * 1250;  // free memory moves
  EXPECT_EQ(m_Fake.m_Commands.back(), TmpfsFor(again * 512, volume));
}

// Made through pkexec for an ordinary user, the volume is still that user's, and the application
// unmounts it with administrator rights where it cannot itself: on the move into the hidden folder
// and at exit, when it is done with it.
TEST_F(PreviewVolume, BelongsToTheDesktopUserAndIsUnmountedWhereOnlyTheAdministratorMay) {
  m_Fake.m_OnlyPrivilegedUnmounts = true;
  const std::string volume = m_Manager.PathForName(".sovren");
  const std::string hidden = m_Manager.PathDirForName();
  m_Manager.RetCreateVirtualDisk();
  ASSERT_FALSE(m_Fake.m_Commands.empty());
  // The closing comma keeps a group of 100 from matching the start of 1000.
  const std::string owner = "uid=" + std::to_string(foundation::DesktopUserId()) +
                            ",gid=" + std::to_string(foundation::DesktopUserGroupId()) + ",";
  EXPECT_NE(m_Fake.m_Commands[0].at(4).find(owner), std::string::npos) << m_Fake.m_Commands[0].at(4);

  m_Manager.diskMounted(volume);
  // The direct unmount was refused, so the same path is tried again through the privileged runner,
  // after the bind mount is in place.
  EXPECT_EQ(m_Fake.m_Commands.back(), ramdisk::UnmountCommand(volume));
  EXPECT_EQ(m_Fake.m_Mounted, std::set<std::string>{hidden});

  m_Manager.DeleteVirtualDisk();
  EXPECT_EQ(m_Fake.m_Commands.back(), ramdisk::UnmountCommand(hidden));
  EXPECT_TRUE(m_Fake.m_Mounted.empty());
  EXPECT_FALSE(Exists(hidden));
}

TEST_F(PreviewVolume, HealthCheckRecreatesOnlyWhenTheHiddenFolderIsGone) {
  // The folder exists here but nothing is mounted on it, and that is enough for the check: it
  // looks for the folder and not for a mount.
  ASSERT_TRUE(ramdisk::MakePrivateFolder(m_Manager.PathDirForName()));
  m_Manager.CheckVirtualLoad();
  EXPECT_TRUE(m_Fake.m_Commands.empty());
  std::filesystem::remove(m_Manager.PathDirForName());
  m_Manager.CheckVirtualLoad();
  ASSERT_EQ(m_Fake.m_Commands.size(), 1u);
  EXPECT_EQ(m_Fake.m_Commands[0][0], "mount");
}

// A volume still mounted at the volume path keeps its contents when the creation clears the path.
TEST_F(PreviewVolume, CreationClearsOnlyAnEmptyFolderAtTheVolumePath) {
  const std::string volume = m_Manager.PathForName(".sovren");
  WriteText(volume + "/foreign", "x");
  m_Fake.m_Mounted.insert(volume);
  m_Manager.CreateVirtualDisk();
  EXPECT_EQ(ReadText(volume + "/foreign"), "x");
  EXPECT_TRUE(m_Fake.m_Commands.empty());
  // The creation gives up without setting a name, so an absent name tells callers that there is no
  // volume of this manager's making.
  EXPECT_FALSE(m_Manager.VirtualDiskName().has_value());

  m_Fake.m_Mounted.clear();
  std::filesystem::remove(volume + "/foreign");
  // The folder itself is still there, now empty and unmounted, and no longer stands in the way.
  m_Manager.CreateVirtualDisk();
  EXPECT_EQ(m_Manager.VirtualDiskName(), volume);
}

TEST_F(PreviewVolume, AutomaticStartUnmountsFirstAndCreatesLater) {
  const std::string volume = m_Manager.PathForName(".sovren");
  ASSERT_TRUE(ramdisk::MakePrivateFolder(volume));
  m_Fake.m_Mounted.insert(volume);
  m_Manager.StartAutoChekDisk();
  EXPECT_TRUE(m_Manager.isAutomaticCheckDeleteDisk());
  EXPECT_EQ(m_Fake.m_Unmounted, std::vector<std::string>{volume});
  // Nothing is created during the call itself. The creation comes while SpinUntil waits, and the
  // automatic flag stays set until then.
  EXPECT_TRUE(m_Fake.m_Commands.empty());
  ASSERT_TRUE(SpinUntil([&] { return m_Manager.VirtualDiskName().has_value(); }));
  EXPECT_FALSE(m_Manager.isAutomaticCheckDeleteDisk());
  EXPECT_EQ(m_Fake.m_Commands.size(), 1u);
}

// The whole life on this machine: a real tmpfs appears at the volume path, moves into the hidden
// folder on its mount notice, and the clean-up at exit unmounts and removes it.
TEST(PreviewVolumeOnThisMachine, MovesIntoTheHiddenFolderAndIsCleanedUpAtExit) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TestApplication();
  TemporaryFolder folder;
  const auto mounts = MountOperations::System();
  NSVirtualDiskManage manager(folder.path(), mounts);
  const std::string volume = manager.PathForName(".sovren");
  const std::string hidden = manager.PathDirForName();
  manager.CreateVirtualDisk();
  // Being root is not always enough, for instance in a container, so a refused mount skips the
  // test once the leftover folder is removed.
  if (!manager.VirtualDiskName() || !mounts.isMountPoint(volume)) {
    std::error_code ignored;
    std::filesystem::remove(volume, ignored);
    GTEST_SKIP() << "tmpfs not permitted here";
  }
  EXPECT_TRUE(Exists(volume + "/.sovrenDisk"));
  // The test sends no mount notice itself: the manager has to notice the real mount while the wait
  // runs. Both conditions are needed, since between the bind and the unmount the volume is mounted
  // at both paths.
  EXPECT_TRUE(SpinUntil([&] { return mounts.isMountPoint(hidden) && !mounts.isMountPoint(volume); }));
  // The marker was written at the volume path, so finding it here shows that the same tmpfs moved
  // and was not replaced by a fresh one.
  EXPECT_TRUE(Exists(hidden + "/.sovrenDisk"));
  EXPECT_TRUE(manager.VirtualDiskDev().has_value());
  EXPECT_TRUE(manager.isDisk());

  manager.DeleteVirtualDisk();
  EXPECT_FALSE(mounts.isMountPoint(hidden));
  EXPECT_FALSE(Exists(hidden));
  ::umount2(volume.c_str(), MNT_DETACH);
  ::umount2(hidden.c_str(), MNT_DETACH);
}
