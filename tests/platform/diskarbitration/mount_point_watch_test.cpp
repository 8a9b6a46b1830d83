/*
 * Checks how mount points are read from mountinfo text, and that a running watch reports real
 * mounts and unmounts through its callbacks. The live test needs root and a permitted tmpfs, and
 * is skipped otherwise.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

#include "MountTableWatch.h"
#include "QtTestLoop.h"
#include "RamDisk.h"
#include "TemporaryFolder.h"

using diskarbitration::MountPointSet;
using diskarbitration::MountPointWatch;

TEST(MountPointWatch, EveryMountPointCountsBindsAndMalformedLinesAside) {
  const std::string text =
      "22 1 0:21 / /run rw - tmpfs tmpfs rw\n"
      "40 22 0:21 / /run/bound\\040here rw - tmpfs tmpfs rw\n"
      "41 22 8:1 / /media/usb rw shared:1 - vfat /dev/sda1 rw\n"
      "garbage line\n";
  // The first two lines share device 0:21 yet both count, because the set is keyed by mount point
  // and not by device. The \040 is decoded to a space.
  EXPECT_EQ(MountPointSet(text), (std::set<std::string>{"/run", "/run/bound here", "/media/usb"}));
  EXPECT_TRUE(MountPointSet("").empty());
}

// A real tmpfs mounted and bound elsewhere is reported at both points, then its unmounts.
TEST(MountPointWatch, ReportsATmpfsAndItsBindAsTheyComeAndGo) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TestApplication();
  TemporaryFolder folder;
  const std::string volume = folder.file("volume");
  const std::string hidden = folder.file("hidden");
  ASSERT_TRUE(ramdisk::MakePrivateFolder(volume) && ramdisk::MakePrivateFolder(hidden));
  std::vector<std::string> mounted;
  std::vector<std::string> unmounted;
  MountPointWatch watch;
  // Started before anything is mounted, so that both mounts arrive as changes.
  ASSERT_TRUE(watch.Start({[&](const std::string& p) { mounted.push_back(p); },
                           [&](const std::string& p) { unmounted.push_back(p); }}));
  if (!ramdisk::RunPrivileged(ramdisk::TmpfsMountCommand(1 << 20, volume, ramdisk::DesktopOwner())))
    GTEST_SKIP() << "tmpfs not permitted here";
  // Searches for one path instead of comparing whole lists, since other mounts on the machine may
  // be reported too.
  const auto has = [](const std::vector<std::string>& list, const std::string& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
  };
  EXPECT_TRUE(SpinUntil([&] { return has(mounted, volume); }));
  EXPECT_TRUE(ramdisk::RunPrivileged(ramdisk::BindMountCommand(volume, hidden)));
  EXPECT_TRUE(SpinUntil([&] { return has(mounted, hidden); }));
  ::umount2(volume.c_str(), UMOUNT_NOFOLLOW);
  ::umount2(hidden.c_str(), UMOUNT_NOFOLLOW);
  // The bind is a mount of its own, so each point is unmounted separately and needs its own
  // report.
  EXPECT_TRUE(SpinUntil([&] { return has(unmounted, volume) && has(unmounted, hidden); }));
  ::umount2(volume.c_str(), MNT_DETACH);
  ::umount2(hidden.c_str(), MNT_DETACH);
}
