/*
 * Checks the commands built for mounting a memory-backed volume, the private folder it is mounted
 * on, and a real mount made with both. The command tests only compare argument lists and need no
 * rights; the last test runs the commands and needs root. There a volume is mounted, bound at a
 * second folder and unmounted from each in turn.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <fstream>

#include "MountTable.h"
#include "RamDisk.h"
#include "TemporaryFolder.h"

namespace {

// The file-system type mounted exactly at the path; empty when none.
std::string MountedTypeAt(const std::string& path) {
  const auto mount = MountAt(path);
  return mount ? mount->type : "";
}

}  // namespace

// The command stays a list of arguments, so the space and the semicolon in the path remain part of
// one argument; without root, pkexec is merely put in front.
TEST(RamDisk, PrivilegedCommandsGoThroughPkexecOnlyWithoutRoot) {
  const std::vector<std::string> command{"umount", "/a b;c"};
  EXPECT_EQ(ramdisk::PrivilegedArgv(command, true), command);
  EXPECT_EQ(ramdisk::PrivilegedArgv(command, false), (std::vector<std::string>{"pkexec", "umount", "/a b;c"}));
  // A folder name is always one argument, whatever it holds.
  EXPECT_EQ(ramdisk::TmpfsMountCommand(4096, "/x/-o exec", {}).back(), "/x/-o exec");
  // The fifth argument holds all mount options, with the owner's user id before the group id.
  EXPECT_EQ(ramdisk::TmpfsMountCommand(4096, "/x", {1000, 100})[4],
            "size=4096,mode=0700,uid=1000,gid=100,nosuid,nodev,noexec");
}

TEST(RamDisk, PrivateFolderIsMadeOnceAndNeverThroughALink) {
  TemporaryFolder folder;
  const std::string made = folder.file("volume");
  ASSERT_TRUE(ramdisk::MakePrivateFolder(made));
  struct stat info {};
  ASSERT_EQ(::lstat(made.c_str(), &info), 0);
  // The mask also covers the set-id and sticky bits, so none of these may be set either.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // A second call accepts the folder that is already there.
  EXPECT_TRUE(ramdisk::MakePrivateFolder(made));

  const std::string link = folder.file("link");
  ASSERT_EQ(::symlink(made.c_str(), link.c_str()), 0);
  // The link leads to a folder that was just accepted, so it is refused for being a link.
  EXPECT_FALSE(ramdisk::MakePrivateFolder(link));
  // Only the last component is made; a missing parent is a failure.
  EXPECT_FALSE(ramdisk::MakePrivateFolder(folder.file("missing/child")));
  EXPECT_FALSE(ramdisk::MakePrivateFolder(""));
}

// A real tmpfs: mounted with its size, mode and owner, bound at a second folder, unmounted from
// both.
TEST(RamDisk, TmpfsMountsBindsAndUnmounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TemporaryFolder folder;
  const std::string volume = folder.file("volume");
  const std::string hidden = folder.file("hidden");
  ASSERT_TRUE(ramdisk::MakePrivateFolder(volume));
  ASSERT_TRUE(ramdisk::MakePrivateFolder(hidden));
  // An ordinary user's volume, though root mounts it.
  const ramdisk::VolumeOwner owner{65534, 65533};
  // Root in a container may still lack the right to mount, which skips the test rather than
  // failing it.
  if (!ramdisk::RunPrivileged(ramdisk::TmpfsMountCommand(1 << 20, volume, owner)))
    GTEST_SKIP() << "tmpfs not permitted here";
  EXPECT_EQ(MountedTypeAt(volume), "tmpfs");
  struct statfs info {};
  ASSERT_EQ(::statfs(volume.c_str(), &info), 0);
  // Blocks times block size gives the volume's capacity: with blocks of 4096 bytes, 256 of them
  // make the 1048576 asked for.
  EXPECT_EQ(static_cast<uint64_t>(info.f_blocks) * info.f_bsize, 1u << 20);
  struct stat mode {};
  ASSERT_EQ(::stat(volume.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 07777, 0700u);
  EXPECT_EQ(mode.st_uid, owner.uid);
  EXPECT_EQ(mode.st_gid, owner.gid);
  EXPECT_TRUE(ramdisk::IsFolderOf(volume, owner));
  // A marker to recognize this volume by when it is looked at through the second folder.
  std::ofstream(volume + "/kept") << "x";

  EXPECT_TRUE(ramdisk::RunPrivileged(ramdisk::BindMountCommand(volume, hidden)));
  // Only the first mount point goes: the bind keeps the tmpfs and its contents alive until it is
  // unmounted as well.
  EXPECT_TRUE(ramdisk::RunPrivileged(ramdisk::UnmountCommand(volume)));
  EXPECT_EQ(MountedTypeAt(volume), "");
  EXPECT_EQ(MountedTypeAt(hidden), "tmpfs");
  EXPECT_TRUE(std::ifstream(hidden + "/kept").good());
  // Both mounts must be gone before TemporaryFolder cleans up, since a folder in use as a mount
  // point cannot be removed.
  EXPECT_TRUE(ramdisk::RunPrivileged(ramdisk::UnmountCommand(hidden)));
  EXPECT_EQ(MountedTypeAt(hidden), "");
  ::umount2(volume.c_str(), MNT_DETACH);
  ::umount2(hidden.c_str(), MNT_DETACH);
}
