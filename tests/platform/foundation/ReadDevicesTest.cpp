#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FolderOfItsOwn.h"
#include "FolderDevice.h"
#include "LogOffReadDevices.h"
#include "MountedVolume.h"
#include "ReadDevices.h"
#include "RunInChild.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "UserDefaults.h"

using namespace foundation;

namespace {

// Every test starts and ends with no device noted: the registry lives as long as the process.
class ReadDevices : public testing::Test {
 protected:
  void SetUp() override { ForgetDevicesRead(); }
  void TearDown() override { ForgetDevicesRead(); }
};

// The log files of these tests: "run.log" in the folder.
int MakeRunLog(const std::string& folder, std::string& path) {
  path = folder + "/run.log";
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

TEST(FolderDevice, TheMountTableTellsMemoryNetworkAndUnknownPlaces) {
  const std::string table =
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "45 27 0:40 / /media/usb\\040stick rw,nosuid shared:7 - fuse.fusefat fusefat rw,user_id=0\n"
      "46 27 0:41 / /mnt/share rw - nfs4 server:/export rw\n"
      "47 27 0:42 / /mnt/remote rw - fuse.sshfs user@host:/ rw\n"
      "48 27 0:43 / /run/user/1000 rw - tmpfs tmpfs rw\n"
      "49 27 7:0 / /mnt/exfat rw - fuseblk /dev/loop0 rw\n";
  struct Case {
    dev_t device;
    std::string type, source;
    FolderPlace place;
  } cases[] = {
      {makedev(254, 0), "ext4", "/dev/vda", FolderPlace::Unknown},  // the device number decides
      {makedev(0, 40), "fuse.fusefat", "fusefat", FolderPlace::Unknown},
      {makedev(0, 41), "nfs4", "server:/export", FolderPlace::Network},
      {makedev(0, 42), "fuse.sshfs", "user@host:/", FolderPlace::Network},
      {makedev(0, 43), "tmpfs", "tmpfs", FolderPlace::Memory},
      {makedev(7, 0), "fuseblk", "/dev/loop0", FolderPlace::Unknown},
      {makedev(0, 99), "", "", FolderPlace::Unknown},
  };
  for (const Case& c : cases) {
    const MountEntry entry = MountEntryForDevice(table, c.device);
    EXPECT_EQ(entry.type, c.type) << c.type;
    EXPECT_EQ(entry.source, c.source) << c.type;
    EXPECT_EQ(PlaceOfFileSystemType(entry.type), c.place) << c.type;
  }
}

TEST_F(ReadDevices, AFolderOnAVolumeCountsFromTheFirstReadOfItsDevice) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  TemporaryFolder elsewhere;
  const std::string onVolume = volume.Path() + "/config/Mirendale";  // not made yet: its volume counts

  EXPECT_EQ(DeviceOfFolder(onVolume).place, FolderPlace::Device);
  EXPECT_FALSE(MayLandOnReadDevice(onVolume));
  EXPECT_EQ(OwnFilesFolder(onVolume, elsewhere.path()), onVolume);

  NoteDeviceRead(volume.Device());
  EXPECT_TRUE(MayLandOnReadDevice(onVolume));
  EXPECT_NE(WhyOnReadDevice(onVolume).find(onVolume), std::string::npos);
  EXPECT_FALSE(MayLandOnReadDevice(elsewhere.path()));
  EXPECT_EQ(OwnFilesFolder(onVolume, elsewhere.path()), elsewhere.path());
  EXPECT_EQ(OwnFilesFolder(onVolume, volume.Path() + "/runtime"), std::nullopt);
}

TEST_F(ReadDevices, AFolderOfUnknownDeviceCountsAsOnTheDeviceReadOnceAnyIsRead) {
  MountedVolume fusefat(MountedVolume::Kind::Fusefat);
  if (!fusefat.Skip().empty()) GTEST_SKIP() << fusefat.Skip();
  MountedVolume read(MountedVolume::Kind::Ext4);
  if (!read.Skip().empty()) GTEST_SKIP() << read.Skip();

  EXPECT_EQ(DeviceOfFolder(fusefat.Path()).place, FolderPlace::Unknown);
  EXPECT_FALSE(MayLandOnReadDevice(fusefat.Path()));
  NoteDeviceRead(read.Device());
  EXPECT_TRUE(MayLandOnReadDevice(fusefat.Path()));
  EXPECT_NE(WhyOnReadDevice(fusefat.Path()).find("cannot be told"), std::string::npos);
}

TEST_F(ReadDevices, SettingsGoToTheStandInWhileTheirVolumeIsReadAndAreTakenUpFromThere) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  TemporaryFolder runtime;
  const std::string own = volume.Path() + "/config/Mirendale/App.plist";
  const std::string standIn = runtime.path() + "/Config/App.plist";
  const MountedVolume::Listing before = volume.List();

  NoteDeviceRead(volume.Device());
  {
    NSUserDefaults defaults(own, standIn);
    defaults.setString("AppLanguage", "de");
    EXPECT_TRUE(defaults.synchronize());
  }
  EXPECT_EQ(volume.List(), before);
  ASSERT_TRUE(std::filesystem::exists(standIn));

  // The next start, with no device read yet, takes the settings up from the stand-in; its next
  // change goes home and the stand-in goes.
  ForgetDevicesRead();
  NSUserDefaults next(own, standIn);
  EXPECT_EQ(next.stringForKey("AppLanguage"), "de");
  next.setString("AppLanguage", "fr");
  EXPECT_FALSE(std::filesystem::exists(standIn));
  EXPECT_EQ(NSUserDefaults(own).stringForKey("AppLanguage"), "fr");
}

TEST_F(ReadDevices, ALogOnTheVolumeGoesOnInTheRuntimeFolderFromTheFirstRead) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  TemporaryFolder runtime;
  const std::string logs = volume.Path() + "/Logs";
  // The log takes over standard output: a child of its own runs it.
  const int status = RunInChild([&] {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string path;
    const int fd = StartLogFile(logs, MakeRunLog, path);
    if (fd < 0) ::_exit(3);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    MoveOutputOffReadDevices(MakeRunLog);
    std::printf("before the read\n");
    std::fflush(stdout);
    NoteDeviceRead(volume.Device());
    std::printf("during the read\n");
    std::fflush(stdout);
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FileContents(logs + "/run.log"), "before the read\n");
  const std::string moved = FileContents(runtime.path() + "/Mirendale/Logs/run.log");
  EXPECT_EQ(moved.rfind("The log goes on here: " + logs + " lies on device", 0), 0u) << moved;
  EXPECT_NE(moved.find("\nduring the read\n"), std::string::npos) << moved;
}

TEST_F(ReadDevices, ALogHeldFromTheStartNeverTouchesTheVolumeItsFolderLiesOn) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  TemporaryFolder runtime;
  const std::string logs = volume.Path() + "/Logs";
  const MountedVolume::Listing before = volume.List();
  const int status = RunInChild([&] {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    if (!HoldLogUntilFirstRead(logs, MakeRunLog)) ::_exit(3);
    MoveOutputOffReadDevices(MakeRunLog);
    std::printf("before the read\n");
    NoteDeviceRead(volume.Device());
    std::printf("during the read\n");
    std::fflush(stdout);
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(volume.List(), before);
  const std::string log = FileContents(runtime.path() + "/Mirendale/Logs/run.log");
  EXPECT_EQ(log.rfind("The log goes on here: " + logs + " lies on device", 0), 0u) << log;
  EXPECT_NE(log.find("\nbefore the read\nduring the read\n"), std::string::npos) << log;
}

// A child started while the log is held (the service, started by a connection made before any
// read) keeps writing into the log after the read has written it elsewhere.
TEST_F(ReadDevices, AChildStartedWhileTheLogIsHeldFollowsTheLog) {
  TemporaryFolder folder;
  const std::string logs = folder.path() + "/Logs";
  const std::string placedAt = folder.path() + "/placed";
  const int status = RunInChild([&] {
    ::setenv("XDG_RUNTIME_DIR", (folder.path() + "/runtime").c_str(), 1);
    std::string placed;
    if (!HoldLogUntilFirstRead(logs, MakeRunLog, [&placed](const std::string& path) { placed = path; })) ::_exit(3);
    const int output = HeldLogForChildren();
    int go[2];
    if (output < 0 || ::pipe(go) != 0) ::_exit(4);
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::dup2(output, STDERR_FILENO);
      (void)!::write(STDERR_FILENO, "child before\n", 13);
      char byte = 0;
      (void)!::read(go[0], &byte, 1);
      (void)!::write(STDERR_FILENO, "child after\n", 12);
      ::_exit(0);
    }
    NoteDeviceNumberRead(makedev(7, 252));
    (void)!::write(go[1], "", 1);
    int status = 0;
    ::waitpid(grandchild, &status, 0);
    // The forwarding thread passes the last line on shortly.
    for (int wait = 0; wait < 200 && FileContents(placed).find("child after\n") == std::string::npos; ++wait)
      ::usleep(10000);
    std::ofstream(placedAt) << placed;
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string log = FileContents(FileContents(placedAt));
  EXPECT_NE(log.find("child before\n"), std::string::npos) << log;
  EXPECT_NE(log.find("child after\n"), std::string::npos) << log;
}

// A run the launcher started takes up the log held by the run that handed over to it, only where
// that is a file of the desktop user's own in that user's private runtime folder in memory: root
// must not be led into reading or removing anything else. It takes up the log as it was then and
// at most its first mebibyte, however large the file claims to be or grows meanwhile, and writes
// its own lines into a held log of its own.
TEST_F(ReadDevices, AHandedOverLogIsTakenUpOnlyFromTheUsersPrivateRuntimeFolder) {
  enum Change {
    kNone,
    kOtherName,
    kLinkAtName,
    kLinkOnTheWay,
    kOtherUser,
    kOpenFolder,
    kSecondName,
    kPipe,
    kOutsideTheRuntimeFolder,
    kRuntimeFolderOnDisk,
    kSparse,
    kGrowing
  };
  const struct {
    Change change;
    bool rootOnly, taken;
  } cases[] = {{kNone, false, true},
               {kOtherName, false, false},
               {kLinkAtName, false, false},
               {kLinkOnTheWay, false, false},
               {kOtherUser, true, false},
               {kOpenFolder, false, false},
               {kSecondName, false, false},
               {kPipe, false, false},
               {kOutsideTheRuntimeFolder, false, false},
               {kRuntimeFolderOnDisk, false, false},
               {kSparse, false, true},
               {kGrowing, false, true}};
  constexpr off_t kLimit = 1 << 20;
  for (const auto& c : cases) {
    if (c.rootOnly && ::geteuid() != 0) continue;
    TemporaryFolder disk("/var/tmp");
    TemporaryFolder memory("/dev/shm");
    const TemporaryFolder& folder = c.change == kRuntimeFolderOnDisk ? disk : memory;
    const std::string runtime = folder.path() + "/runtime";
    const std::string logs = runtime + "/Mirendale/Logs";
    std::filesystem::create_directories(logs);
    // As root a named runtime folder counts only when it is closed to others.
    ::chmod(runtime.c_str(), 0700);
    ::chmod((runtime + "/Mirendale").c_str(), 0700);
    std::string handed = logs + (c.change == kOtherName ? "/other.log" : "/start-AbC123.log");
    std::ofstream(handed) << "earlier run\n";
    const std::string elsewhere = folder.path() + "/elsewhere.log";
    std::ofstream(elsewhere) << "earlier run\n";
    switch (c.change) {
      case kLinkAtName:
        std::filesystem::remove(handed);
        std::filesystem::create_symlink(elsewhere, handed);
        break;
      case kLinkOnTheWay:
        std::filesystem::create_directory_symlink(runtime, folder.path() + "/link");
        handed = folder.path() + "/link/Mirendale/Logs/start-AbC123.log";
        break;
      case kOtherUser:
        ASSERT_EQ(::chown(handed.c_str(), 65534, 65534), 0);
        break;
      case kOpenFolder:
        ::chmod((runtime + "/Mirendale").c_str(), 0755);
        break;
      case kSecondName:
        std::filesystem::create_hard_link(handed, elsewhere + ".2");
        break;
      case kPipe:
        std::filesystem::remove(handed);
        ASSERT_EQ(::mkfifo(handed.c_str(), 0600), 0);
        break;
      case kOutsideTheRuntimeFolder: {
        // A private folder merely named like one, such as one in the home.
        const std::string named = folder.path() + "/home/x/Mirendale/Logs";
        std::filesystem::create_directories(named);
        ::chmod((folder.path() + "/home/x/Mirendale").c_str(), 0700);
        handed = named + "/start-AbC123.log";
        std::ofstream(handed) << "earlier run\n";
        break;
      }
      case kSparse:
        // 20 GiB that cost the user nothing.
        std::filesystem::resize_file(handed, off_t{20} << 30);
        break;
      default:
        break;
    }
    const std::string whyAt = folder.path() + "/why";
    // A process of its own: a child forked while a thread of this one writes may inherit its locks.
    pid_t grower = -1;
    if (c.change == kGrowing) {
      grower = ::fork();
      if (grower == 0) {
        const int more = ::open(handed.c_str(), O_WRONLY | O_APPEND);
        const std::string line = std::string(1023, 'g') + "\n";
        for (off_t written = 0; more >= 0 && written < (off_t{64} << 20); written += 1024)
          if (::write(more, line.data(), line.size()) < 0) break;
        ::_exit(0);
      }
    }
    const int status = RunInChild([&] {
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      std::string why;
      if (!HoldLogUntilFirstRead(folder.path() + "/placed", MakeRunLog, {}, handed, &why)) ::_exit(3);
      std::printf("own line\n");
      NoteDeviceNumberRead(makedev(7, 252));
      std::ofstream(whyAt) << why;
      ::_exit(0);
    });
    if (grower > 0) {
      ::kill(grower, SIGKILL);
      ::waitpid(grower, nullptr, 0);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.change;
    const std::string log = FileContents(folder.path() + "/placed/run.log");
    EXPECT_EQ(FileContents(whyAt).empty(), c.taken) << c.change << ": " << FileContents(whyAt);
    std::error_code error;
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(handed, error)), !c.taken) << c.change;
    EXPECT_EQ(FileContents(elsewhere), "earlier run\n") << c.change;
    if (!c.taken) {
      EXPECT_EQ(log, "own line\n") << c.change;
      continue;
    }
    ASSERT_EQ(log.rfind("earlier run\n", 0), 0u) << c.change;
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(log.substr(log.size() - 9), "own line\n") << c.change;
    if (c.change == kNone) {
      EXPECT_EQ(log, "earlier run\nown line\n");
    }
    const size_t cut = log.find("\n[The held log " + handed + " was cut here: ");
    if (c.change == kSparse) {
      EXPECT_EQ(cut, static_cast<size_t>(kLimit)) << c.change;
      EXPECT_NE(log.find("1048576 of its 21474836480 bytes taken up.]\n"), std::string::npos) << c.change;
    } else {
      // Whatever the file held when it was taken up, up to the limit.
      EXPECT_LE(std::min(cut, log.size() - 9), static_cast<size_t>(kLimit)) << c.change;
    }
  }
}

// Root started for an ordinary user takes up that user's held log from the user's session folder
// in memory, and writes its own lines into a held log of its own, never into the user's file.
TEST_F(ReadDevices, ARootRunTakesUpTheUsersHeldLogAndWritesNothingIntoIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "a root run needs root";
  if (!std::filesystem::is_directory("/run/user")) GTEST_SKIP() << "no /run/user to mount the session folders on";
  TemporaryFolder folder;
  TemporaryFolder runtime("/dev/shm");
  const int status = RunInChild([&] {
    // The user's session folder on a memory file system of this child's own.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !MountFolderOfItsOwn("/run/user", "mode=0755", MS_NOSUID | MS_NODEV))
      ::_exit(2);
    const uid_t user = 65534;
    const std::string logs = "/run/user/65534/Mirendale/Logs";
    for (const auto& [path, mode] :
         {std::pair<std::string, mode_t>{"/run/user/65534", 0700}, {"/run/user/65534/Mirendale", 0700}, {logs, 0755}})
      if (::mkdir(path.c_str(), mode) != 0 || ::chown(path.c_str(), user, user) != 0) ::_exit(3);
    const std::string handed = logs + "/start-AbC123.log";
    std::ofstream(handed) << "user's run\n";
    if (::chown(handed.c_str(), user, user) != 0) ::_exit(4);
    const int watched = ::open(handed.c_str(), O_RDONLY | O_CLOEXEC);
    ::setenv("PKEXEC_UID", "65534", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string why;
    if (!HoldLogUntilFirstRead(folder.path() + "/placed", MakeRunLog, {}, handed, &why)) ::_exit(5);
    std::printf("root line\n");
    NoteDeviceNumberRead(makedev(7, 252));
    char left[64] = {};
    const ssize_t got = ::pread(watched, left, sizeof left, 0);
    const bool untouched = got == 11 && std::string(left, 11) == "user's run\n";
    const bool removed = ::access(handed.c_str(), F_OK) != 0;
    ::_exit(!why.empty() ? 6 : !untouched ? 7 : !removed ? 8 : 0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileContents(folder.path() + "/placed/run.log"), "user's run\nroot line\n");
}
