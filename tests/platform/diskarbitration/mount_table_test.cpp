#include <gtest/gtest.h>

#include "DescriptionBuilder.h"
#include "MountTable.h"

using namespace diskarbitration;

namespace {

std::string Fixture() {
  std::string text;
  EXPECT_TRUE(ReadTextFile(DISKARBITRATION_FIXTURES "/mountinfo", text));
  return text;
}

}  // namespace

TEST(MountTable, ParsesFieldsAndSkipsMalformedLines) {
  auto entries = ParseMountInfo(Fixture());
  ASSERT_EQ(entries.size(), 6u);  // the line without fields and the one cut short are skipped
  EXPECT_EQ(entries[2].fsType, "tmpfs");
  const MountEntry& usb = entries[3];
  EXPECT_EQ(usb.major, 8u);
  EXPECT_EQ(usb.minor, 17u);
  EXPECT_EQ(usb.mountPoint, "/media/me/MY USB");  // \040 is a space
  EXPECT_EQ(usb.fsType, "vfat");                  // optional fields before "-" are skipped
  EXPECT_EQ(usb.source, "/dev/sdb1");
}

TEST(MountTable, DeviceMountIsTheRootMountAndAnonymousDevicesAreLeftOut) {
  MountPoints points = MountPointsByDevice(ParseMountInfo(Fixture()));
  EXPECT_EQ(points.size(), 3u);
  EXPECT_EQ(points["254:0"].mountPoint, "/");
  // The bind mount of a sub-folder does not hide the volume's own mount point.
  EXPECT_EQ(points["8:17"].mountPoint, "/media/me/MY USB");
  EXPECT_EQ(points["8:18"].fsType, "exfat");
}

TEST(MountTable, EscapeAtTheEndOfAFieldIsKeptAsWritten) {
  auto entries = ParseMountInfo("1 1 8:1 / /mnt/a\\04 rw - vfat /dev/sda1 rw\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mountPoint, "/mnt/a\\04");
}

// One space separates the fields: an empty source is a field of its own, not a gap before the
// super options.
TEST(MountTable, FieldsAreSplitAsTheKernelWritesThem) {
  const struct {
    const char* line;
    const char* mountPoint;
    const char* fsType;
    const char* source;
  } cases[] = {
      {"50 27 0:44 / /mnt/empty rw,relatime - tmpfs  rw\n", "/mnt/empty", "tmpfs", ""},
      {"51 27 0:45 / /mnt/a\\040b rw shared:3 - fuse.sshfs me@host:/my\\040files rw,user_id=0\n", "/mnt/a b",
       "fuse.sshfs", "me@host:/my files"},
      {"52 27 0:46 / /mnt/c rw - ext4 /dev/vdb rw", "/mnt/c", "ext4", "/dev/vdb"},
  };
  for (const auto& c : cases) {
    const auto entries = ParseMountInfo(c.line);
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0].mountPoint, c.mountPoint) << c.line;
    EXPECT_EQ(entries[0].fsType, c.fsType) << c.line;
    EXPECT_EQ(entries[0].source, c.source) << c.line;
  }
}

TEST(MountTable, DiffReportsUnmountsMountsAndMoves) {
  MountPoints before = {{"8:1", {"/mnt/a", "vfat"}}, {"8:2", {"/mnt/b", "exfat"}}, {"8:3", {"/mnt/c", "ntfs3"}}};
  MountPoints after = {{"8:1", {"/mnt/a", "vfat"}}, {"8:3", {"/mnt/moved", "ntfs3"}}, {"8:4", {"/mnt/d", "vfat"}}};
  MountChanges changes = DiffMountPoints(before, after);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(changes.unmounted, (Pairs{{"8:2", "/mnt/b"}, {"8:3", "/mnt/c"}}));
  EXPECT_EQ(changes.mounted, (Pairs{{"8:3", "/mnt/moved"}, {"8:4", "/mnt/d"}}));
}
