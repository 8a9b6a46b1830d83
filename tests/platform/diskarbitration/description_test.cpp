/*
 * Checks how a disk's description is put together from sysfs attributes, the mount table, udev's
 * database and a file system probe. The fixture points the environment at a fake sysfs tree and a
 * mountinfo fixture, and its prober answers from tags while recording each path in probed, so no
 * real device is read. Tests set up tags or database files first, then call Describe. The last
 * test hands text straight to the udev property parser.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DescriptionBuilder.h"
#include "FakeSysfs.h"
#include "UdevProperties.h"

using namespace diskarbitration;

namespace {

// A USB stick sdb (4096-byte blocks) with sdb1 mounted, sdb2 unmounted, sdb3 without file system.
class DescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size counts 512-byte sectors although the logical block size is 4096. The model ends in
    // spaces to show that they are trimmed, and the path is the only value here that mentions USB.
    sysfs.AddDisk("pci0000:00/usb1/1-1/host6/target6:0:0/6:0:0:0/block", "sdb", "8:16", 1000000,
                  {{"removable", "1"},
                   {"queue/logical_block_size", "4096"},
                   {"device/model", "DataTraveler 3.0  "},
                   {"device/vendor", "Kingston"},
                   {"device/rev", "PMAP"}});
    sysfs.AddPartition("sdb", "sdb1", "8:17", 600000, {{"uevent", "MAJOR=8\nPARTN=1\nPARTNAME=Photos"}});
    sysfs.AddPartition("sdb", "sdb2", "8:18", 200000, {{"ro", "1"}});
    sysfs.AddPartition("sdb", "sdb3", "8:19", 100000);
    // A loop device with no sectors, as one without a backing file appears.
    sysfs.AddDisk("virtual/block", "loop3", "7:3", 0);
    environment.sysRoot = sysfs.root();
    environment.devRoot = "/fake/dev";
    environment.mountInfoPath = DISKARBITRATION_FIXTURES "/mountinfo";
    // Starts out empty, so the prober is asked unless a test writes a record for the device
    // number.
    environment.udevDataRoot = sysfs.root() + "/udev-data";
    std::filesystem::create_directory(environment.udevDataRoot);
    // Looks in tags when called, so a test can fill them after SetUp. A path without an entry
    // gives empty tags, like a device on which nothing was recognised.
    environment.prober = [this](const std::string& path) {
      probed.push_back(path);
      auto found = tags.find(path);
      return found == tags.end() ? ProbeTags() : found->second;
    };
  }

  // Reads the mount table anew on each call; the result is empty when the name is not a usable
  // device.
  std::optional<DiskAppearance> Describe(const std::string& name) {
    return DescribeBlockDevice(environment, name, ReadMountPoints(environment));
  }

  FakeSysfs sysfs;
  DescriptionEnvironment environment;
  std::map<std::string, ProbeTags> tags;
  // Paths in the order they were probed; an empty list shows that no device was read.
  std::vector<std::string> probed;
};

struct FileSystemCase {
  const char* label;
  ProbeTags tags;
  std::optional<std::string> kind;
  std::optional<std::string> type;
};

// Takes WithParamInterface rather than TestWithParam, since DescriptionTest already brings in
// testing::Test and a second copy of that base would be ambiguous.
class FileSystemDescription : public DescriptionTest, public ::testing::WithParamInterface<FileSystemCase> {};

}  // namespace

TEST_P(FileSystemDescription, KindAndTypeFollowTheProbe) {
  const FileSystemCase& c = GetParam();
  // sdb3 has no mount in the fixture that could supply a file system, so the result rests on these
  // tags alone.
  tags["/fake/dev/sdb3"] = c.tags;
  auto appearance = Describe("sdb3");
  ASSERT_TRUE(appearance);
  const DADescription& d = appearance->description;
  EXPECT_EQ(DAText(d, kDAVolumeKind), c.kind);
  EXPECT_EQ(DAText(d, kDAVolumeType), c.type);
  // A name needs both a recognised file system and a label: the FAT32 row has both, FAT16 lacks
  // the label, and NoFileSystem lacks both.
  EXPECT_EQ(DAText(d, kDAVolumeName).has_value(), c.kind && c.tags.count("LABEL"));
  EXPECT_EQ(DANumber(d, kDAVolumeMountable).has_value(), c.kind.has_value());
}

// FAT12 shares the FAT16 type, and ntfs and ntfs3 give the same result. USAGE may be absent, but
// the RAID member shows that having a TYPE is not enough to count as a volume.
INSTANTIATE_TEST_SUITE_P(
    Table, FileSystemDescription,
    ::testing::Values(
        FileSystemCase{"FAT32", {{"TYPE", "vfat"}, {"VERSION", "FAT32"}, {"LABEL", "USB"}}, "msdos", "MS-DOS (FAT32)"},
        FileSystemCase{"FAT16", {{"TYPE", "vfat"}, {"VERSION", "FAT16"}}, "msdos", "MS-DOS (FAT16)"},
        FileSystemCase{"FAT12", {{"TYPE", "vfat"}, {"VERSION", "FAT12"}}, "msdos", "MS-DOS (FAT16)"},
        FileSystemCase{"exFAT", {{"TYPE", "exfat"}, {"LABEL", "CARD"}}, "exfat", "ExFAT"},
        FileSystemCase{"NTFS", {{"TYPE", "ntfs"}, {"USAGE", "filesystem"}}, "ntfs", "Windows NT File System (NTFS)"},
        FileSystemCase{"NTFS3", {{"TYPE", "ntfs3"}}, "ntfs", "Windows NT File System (NTFS)"},
        FileSystemCase{"HFSPlus", {{"TYPE", "hfsplus"}}, "hfs", "Mac OS Extended"},
        FileSystemCase{"APFS", {{"TYPE", "apfs"}}, "apfs", "APFS"},
        FileSystemCase{"Ext4", {{"TYPE", "ext4"}}, "ext4", "ext4"},
        FileSystemCase{"NoFileSystem", {}, std::nullopt, std::nullopt},
        FileSystemCase{"RaidMember", {{"TYPE", "linux_raid_member"}, {"USAGE", "raid"}}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DescriptionTest, WholeDiskWithPartitions) {
  tags["/fake/dev/sdb"] = {{"PTTYPE", "dos"}};
  auto appearance = Describe("sdb");
  ASSERT_TRUE(appearance);
  const DADescription& d = appearance->description;
  EXPECT_EQ(appearance->wholeBSDName, "sdb");
  EXPECT_EQ(DAText(d, kDAMediaBSDName), "sdb");
  EXPECT_EQ(DANumber(d, kDAMediaWhole), 1);
  // Not a leaf, because the disk has partitions below it.
  EXPECT_EQ(DANumber(d, kDAMediaLeaf), 0);
  // 1000000 sectors of 512 bytes make 512000000 bytes; multiplying by the 4096-byte block size
  // would give eight times too much.
  EXPECT_EQ(DANumber(d, kDAMediaSize), 1000000LL * 512);
  EXPECT_EQ(DANumber(d, kDAMediaBlockSize), 4096);
  EXPECT_EQ(DAText(d, kDAMediaName), "Kingston DataTraveler 3.0");
  EXPECT_EQ(DAText(d, kDAMediaContent), "FDisk_partition_scheme");
  EXPECT_EQ(DAText(d, kDADeviceModel), "DataTraveler 3.0");
  EXPECT_EQ(DAText(d, kDADeviceVendor), "Kingston");
  EXPECT_EQ(DAText(d, kDADeviceRevision), "PMAP");
  EXPECT_EQ(DAText(d, kDADeviceProtocol), "USB");
  EXPECT_EQ(DANumber(d, kDADeviceInternal), 0);
  EXPECT_EQ(DANumber(d, kDAMediaRemovable), 1);
  EXPECT_EQ(DANumber(d, kDAMediaBSDMajor), 8);
  EXPECT_EQ(DANumber(d, kDAMediaBSDMinor), 16);
  // The probe found a partition table but no TYPE, so the disk itself carries no volume keys.
  EXPECT_FALSE(DAText(d, kDAVolumeKind));
  EXPECT_FALSE(DAText(d, kDAVolumePath));
}

TEST_F(DescriptionTest, PartitionTakesItsDiskBlockSizeNameAndMount) {
  tags["/fake/dev/sdb1"] = {{"TYPE", "vfat"}, {"VERSION", "FAT32"}, {"LABEL", "MY USB"}, {"UUID", "1234-ABCD"}};
  auto appearance = Describe("sdb1");
  ASSERT_TRUE(appearance);
  const DADescription& d = appearance->description;
  EXPECT_EQ(appearance->wholeBSDName, "sdb");
  EXPECT_EQ(DANumber(d, kDAMediaWhole), 0);
  EXPECT_EQ(DANumber(d, kDAMediaLeaf), 1);
  EXPECT_EQ(DANumber(d, kDAMediaSize), 600000LL * 512);
  // The partition's own folder has no queue attributes, so this value has to come from sdb.
  EXPECT_EQ(DANumber(d, kDAMediaBlockSize), 4096);
  EXPECT_EQ(DAText(d, kDAMediaName), "Photos");
  EXPECT_EQ(DAText(d, kDAVolumeName), "MY USB");
  EXPECT_EQ(DAText(d, kDAVolumeUUID), "1234-ABCD");
  EXPECT_EQ(DAText(d, kDAVolumePath), "/media/me/MY USB");
  EXPECT_EQ(DANumber(d, kDAMediaWritable), 1);
  // Describing a partition probes that partition once and leaves its whole disk unread.
  EXPECT_EQ(probed, std::vector<std::string>{"/fake/dev/sdb1"});
}

TEST_F(DescriptionTest, ReadOnlyPartitionIsNotWritable) {
  auto appearance = Describe("sdb2");
  ASSERT_TRUE(appearance);
  EXPECT_EQ(DANumber(appearance->description, kDAMediaWritable), 0);
}

TEST_F(DescriptionTest, UnreadableDeviceTakesItsFileSystemFromTheMount) {
  // sdb2 is mounted as exfat in the fixture, and the probe finds nothing.
  auto appearance = Describe("sdb2");
  ASSERT_TRUE(appearance);
  EXPECT_EQ(DAText(appearance->description, kDAVolumeKind), "exfat");
  EXPECT_EQ(DAText(appearance->description, kDAVolumePath), "/media/me/EXFAT");
}

TEST_F(DescriptionTest, EmptyLoopSlotAndUnknownNamesAreNotDevices) {
  // loop3 exists but has size 0, sdz has no entry, and the last name contains a path separator.
  // All three must be turned down before the prober is called.
  EXPECT_FALSE(Describe("loop3"));
  EXPECT_FALSE(Describe("sdz"));
  EXPECT_FALSE(Describe("../sdb"));
  EXPECT_TRUE(probed.empty());
}

TEST_F(DescriptionTest, DeviceNumberLeadsToTheKernelName) {
  // Resolved through the dev/block link that AddPartition made for 8:17.
  EXPECT_EQ(BlockDeviceNameOf(sysfs.root(), "8:17"), "sdb1");
  EXPECT_FALSE(BlockDeviceNameOf(sysfs.root(), "8:99"));
}

// What udev keeps for a device is taken without reading it; a device udev found nothing on is
// probed. The database holds other lines too, and the label in its escaped form.
TEST_F(DescriptionTest, UdevDatabaseTagsSpareTheProbe) {
  // Records are named b plus the device number. The temporary stream closes at the end of the
  // statement, so the text is on disk before Describe reads it.
  std::ofstream(environment.udevDataRoot + "/b8:17") << "S:disk/by-label/My\\x20Card\n"
                                                         "I:1234\n"
                                                         "E:ID_FS_TYPE=exfat\n"
                                                         "E:ID_FS_LABEL=My_Card\n"
                                                         "E:ID_FS_LABEL_ENC=My\\x20Card\n"
                                                         "E:ID_FS_UUID=1A2B-3C4D\n"
                                                         "E:ID_FS_USAGE=filesystem\n"
                                                         "G:systemd\n";
  // This record exists but holds no ID_FS_ property, so sdb3 must still be probed.
  std::ofstream(environment.udevDataRoot + "/b8:19") << "E:ID_PATH=pci-0000:00:14.0-usb-0:1:1.0-scsi-0:0:0:0\n";
  tags["/fake/dev/sdb3"] = {{"TYPE", "ntfs"}};

  auto known = Describe("sdb1");
  ASSERT_TRUE(known);
  EXPECT_EQ(DAText(known->description, kDAVolumeKind), "exfat");
  EXPECT_EQ(DAText(known->description, kDAVolumeName), "My Card");
  EXPECT_EQ(DAText(known->description, kDAVolumeUUID), "1A2B-3C4D");
  EXPECT_TRUE(probed.empty());

  auto unknown = Describe("sdb3");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(DAText(unknown->description, kDAVolumeKind), "ntfs");
  EXPECT_EQ(probed, std::vector<std::string>{"/fake/dev/sdb3"});
}

// The blkid tool's "-o udev" lines and the database's "E:" lines, read to the probe's tags.
TEST(UdevProperties, LinesGiveTheProbeTags) {
  // An escape is a backslash, x and two hex digits, decoded once: \x5cx becomes \x and is not read
  // again. In the hostile row \x00 is dropped, \x0a becomes a newline, and \xZZ and the cut-short
  // \x4 stay as written. Lines with no key, no equals sign or no value give no tag. With the E:
  // prefix, S: lines and bare lines are ignored.
  const struct {
    const char* what;
    const char* text;
    const char* prefix;
    ProbeTags tags;
  } cases[] = {
      {"file system", "ID_FS_UUID=223A-9C06\nID_FS_UUID_ENC=223A-9C06\nID_FS_VERSION=FAT32\nID_FS_TYPE=vfat\n"
                      "ID_FS_USAGE=filesystem\nID_FS_BLOCK_SIZE=512\n",
       "", {{"UUID", "223A-9C06"}, {"VERSION", "FAT32"}, {"TYPE", "vfat"}, {"USAGE", "filesystem"}}},
      {"escaped label wins over the plain one", "ID_FS_LABEL=MIR_LOOP\nID_FS_LABEL_ENC=MIR\\x20LOOP\n", "",
       {{"LABEL", "MIR LOOP"}}},
      {"partition entry", "ID_PART_ENTRY_NAME=My\\x20Part\\x5cx\nID_PART_ENTRY_TYPE=0xc\n"
                          "ID_PART_ENTRY_UUID=1860418b-01\nID_PART_TABLE_TYPE=dos",
       "", {{"PART_ENTRY_NAME", "My Part\\x"}, {"PART_ENTRY_TYPE", "0xc"}, {"PART_ENTRY_UUID", "1860418b-01"},
            {"PTTYPE", "dos"}}},
      {"hostile escapes", "ID_FS_LABEL_ENC=a\\x00b\\x0ac\\xZZ\\x4\n=vfat\nID_FS_TYPE\nID_FS_VERSION=\n", "",
       {{"LABEL", "ab\nc\\xZZ\\x4"}}},
      {"database lines only", "S:ID_FS_TYPE=vfat\nE:ID_FS_TYPE=exfat\nID_FS_LABEL=X\n", "E:", {{"TYPE", "exfat"}}},
      {"nothing found", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TagsFromUdevProperties(c.text, c.prefix), c.tags);
  }
}
