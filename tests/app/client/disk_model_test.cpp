/*
 * Builds NSDiskModel objects from device descriptions and checks what they derive: names, root
 * folder, scan block size, size texts, free space, scan kinds and read state. The tables vary one
 * description or probe answer at a time, and a fake probe stands in for opening devices. The final
 * test uses the real probe on files in a temporary folder, with a child process for the case of
 * missing rights.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DiskFixtures.h"
#include "NSDiskModel.h"

using namespace diskarbitration;

namespace {

// By default the device opens and the probe reports SIP as off, so tests that don't care about
// reading can leave both out. Each call makes a model with a probe of its own.
NSDiskModelPtr Model(const DADescription& description, const QString& whole = {}, bool opens = true, bool sip = false) {
  return NSDiskModel::Create(description, whole, std::make_shared<FakeReadProbe>(opens, sip));
}

DADescription Volume(const std::string& bsdName, const std::string& kind) {
  return MakeDisk(bsdName, kind).description;
}

}  // namespace

// whole is the name of the containing disk handed to Create; stored is the name the model must end
// up with.
struct NameCase {
  const char* kind;
  const char* bsdName;
  const char* whole;
  const char* stored;
};

class ModelBSDName : public ::testing::TestWithParam<NameCase> {};

// An APFS volume goes by its container, which the hierarchy names; nothing is cut by length.
TEST_P(ModelBSDName, APFSVolumesTakeTheirContainerName) {
  const NameCase& c = GetParam();
  // Kept in a variable so the test can ask it afterwards which name was opened: it must be the
  // stored one, so the container name has to be settled before the probe is used.
  auto probe = std::make_shared<FakeReadProbe>(true, false);
  auto model = NSDiskModel::Create(Volume(c.bsdName, c.kind), QString::fromLatin1(c.whole), probe);
  EXPECT_EQ(model->DAMediaBSDName(), QString::fromLatin1(c.stored));
  EXPECT_EQ(probe->lastOpened(), QString::fromLatin1(c.stored));
}

// The container name is taken for "apfs" and "APFS" only: "Apfs" keeps disk2s1. With an empty
// container name the volume keeps its own, as nvme0n1p2 does.
INSTANTIATE_TEST_SUITE_P(Table, ModelBSDName,
                         ::testing::Values(NameCase{"msdos", "sdb1", "sdb", "sdb1"},
                                           NameCase{"apfs", "disk1s5", "disk1", "disk1"},
                                           NameCase{"APFS", "disk12s1", "disk12", "disk12"},
                                           NameCase{"apfs", "disk3", "disk3", "disk3"},
                                           NameCase{"Apfs", "disk2s1", "disk2", "disk2s1"},
                                           NameCase{"apfs", "nvme0n1p2", "", "nvme0n1p2"}));

TEST(NSDiskModel, NameFallsBackFromVolumeToMediaToBSDName) {
  DADescription d = Volume("sdc1", "exfat");
  // An empty string counts as no name, just like a missing one. The description is changed step by
  // step and a new model is built from it each time.
  d[kDAVolumeName] = std::string();
  d[kDAMediaName] = std::string("Cruzer");
  EXPECT_EQ(Model(d)->Name(), "Cruzer");
  d[kDAMediaName] = std::string();
  EXPECT_EQ(Model(d)->Name(), "sdc1");
  d[kDAVolumeName] = std::string("PHOTOS");
  EXPECT_EQ(Model(d)->Name(), "PHOTOS");
}

// Found files' folders start at the volume, mounted or not: never at its mount point.
TEST(NSDiskModel, RootDirectoryIsTheVolumeMountedOrNot) {
  EXPECT_EQ(Model(MakeDisk("sdb1", "msdos", "STICK", "/media/user/STICK").description)->GetRootDir(), "STICK/");
  EXPECT_EQ(Model(MakeDisk("sdb2", "msdos", "Stick").description)->GetRootDir(), "Stick/");
  EXPECT_EQ(Model(MakeDisk("sdb3", "exfat", "", "/media/user/sdb3").description)->GetRootDir(), "sdb3/");
}

// Without a deviceBlockSize the description keeps whatever block size entry it already has.
struct BlockCase {
  const char* kind;
  std::optional<int64_t> deviceBlockSize;
  int64_t expected;
};

class ModelBlockSize : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ModelBlockSize, ScanBlockSize) {
  const BlockCase& c = GetParam();
  DADescription d = Volume("sdb", c.kind);
  if (c.deviceBlockSize) d[kDAMediaBlockSize] = *c.deviceBlockSize;
  EXPECT_EQ(Model(d)->BlockSize(), c.expected);
}

// With kind "" or "hfs" the result is the largest multiple of the device block size that fits in
// 8388608: 3000 goes in 2796 times, giving 8388000, and 5000000 goes in once. The other kinds here
// use the device block size as it is. Zero or a negative size is replaced by 512 first, and 16384
// blocks of 512 make 8388608 again.
INSTANTIATE_TEST_SUITE_P(Table, ModelBlockSize,
                         ::testing::Values(BlockCase{"", 512, 8388608}, BlockCase{"hfs", 4096, 8388608},
                                           BlockCase{"apfs", 4096, 4096}, BlockCase{"hfs", std::nullopt, 8388608},
                                           BlockCase{"msdos", 512, 512}, BlockCase{"hfs", 3000, 8388000},
                                           BlockCase{"hfs", 8388608, 8388608}, BlockCase{"hfs", 5000000, 5000000},
                                           // no sensible device block size: read in 512-byte blocks
                                           BlockCase{"", 0, 8388608}, BlockCase{"ntfs", 0, 512},
                                           BlockCase{"ntfs", -4096, 512}));

TEST(NSDiskModel, SizeTexts) {
  // Units are decimal, and the next one is used only above 1000, not at it: 1000000000 bytes stay
  // "1000.00MB", while one byte more gives "1.00GB".
  struct {
    int64_t bytes;
    const char* text;
  } table[] = {{500107862016LL, "500.11GB"}, {1000000000LL, "1000.00MB"}, {1000000001LL, "1.00GB"},
               {1000001LL, "1.00MB"},        {1000, "1000.00byte"},       {0, "0.00byte"}};
  for (const auto& row : table) {
    DADescription d = Volume("sdb", "ntfs");
    d[kDAMediaSize] = row.bytes;
    EXPECT_EQ(Model(d)->GetAllSize(), row.text) << row.bytes;
  }
}

TEST(NSDiskModel, FreeSizeIsWhatTheUserCanWriteAndEmptyWhenUnmounted) {
  EXPECT_EQ(Model(Volume("sdb1", "msdos"))->GetFreeSize(), "");
  QString mountPoint = QDir::tempPath();
  auto model = Model(MakeDisk("sdb1", "msdos", "", mountPoint.toStdString()).description);
  struct statvfs info {};
  // Asks the same directory as the model does, so both figures describe one file system.
  ASSERT_EQ(::statvfs(mountPoint.toLocal8Bit().constData(), &info), 0);
  ASSERT_TRUE(model->MediaFreeSize());
  // Space may change between the two queries; the reserved blocks must not be counted.
  quint64 available = static_cast<quint64>(info.f_bavail) * info.f_frsize;
  // f_bfree includes the blocks reserved for privileged users, f_bavail does not.
  quint64 withReserve = static_cast<quint64>(info.f_bfree) * info.f_frsize;
  EXPECT_NEAR(static_cast<double>(*model->MediaFreeSize()), static_cast<double>(available), 64.0 * 1024 * 1024);
  // Checked only when the reserve exceeds 128 MiB, twice the tolerance above. A figure within 64
  // MiB of the available space is then sure to lie below the one with the reserve; with a smaller
  // reserve the two could not be told apart.
  if (withReserve - available > 128ULL * 1024 * 1024) {
    EXPECT_LT(*model->MediaFreeSize(), withReserve);
  }
  EXPECT_FALSE(model->GetFreeSize().isEmpty());
}

// An empty kind counts as both HFS and APFS, since nothing rules either out, yet gets neither the
// deleted-file nor the formatted scan. ext4 matches none of these, and the deep scan is offered
// for every row.
TEST(NSDiskModel, KindTests) {
  struct {
    const char* kind;
    bool hfs, apfs, scans;
  } table[] = {{"", true, true, false},      {"hfs", true, false, false},  {"HFS+", true, false, false},
               {"hfsx", true, false, false}, {"apfs", false, true, false}, {"NTFS", false, false, true},
               {"exfat", false, false, true}, {"msdos", false, false, true}, {"fat32", false, false, true},
               {"ext4", false, false, false}};
  for (const auto& row : table) {
    auto model = Model(Volume("sdb1", row.kind));
    EXPECT_EQ(model->isHFS(), row.hfs) << row.kind;
    EXPECT_EQ(model->isAPFS(), row.apfs) << row.kind;
    EXPECT_EQ(model->isDeleteScan(), row.scans) << row.kind;
    EXPECT_EQ(model->isFormattedScan(), row.scans) << row.kind;
    EXPECT_TRUE(model->isDeepScan()) << row.kind;
  }
}

// opens and sip are the answers the fake probe gives; state is what the model must make of them.
struct ReadCase {
  const char* kind;
  bool opens;
  bool sip;
  int32_t state;
};

class ModelReadState : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ModelReadState, FollowsTheProbe) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(Model(Volume("sdb", c.kind), {}, c.opens, c.sip)->ReadState(), c.state);
}

// A device that opens is readable whatever SIP says. If it fails to open, SIP decides between
// needing the kext and unreadable for the kinds "", "apfs" and "hfs"; for "ntfs" the state is the
// other file system either way.
INSTANTIATE_TEST_SUITE_P(Table, ModelReadState,
                         ::testing::Values(ReadCase{"msdos", true, true, DiskReadStateReadable},
                                           ReadCase{"", false, true, DiskReadStateNeedsKext},
                                           ReadCase{"", false, false, DiskReadStateUnreadable},
                                           ReadCase{"apfs", false, true, DiskReadStateNeedsKext},
                                           ReadCase{"hfs", false, false, DiskReadStateUnreadable},
                                           ReadCase{"ntfs", false, true, DiskReadStateOtherFileSystem},
                                           ReadCase{"ntfs", false, false, DiskReadStateOtherFileSystem}));

// The probe opens files of its folder only. A device only root and the "disk" group may read,
// opened by an ordinary user (root drops to "nobody" in a child process first), is refused for
// want of rights, and the model says so; a missing device is no matter of rights.
TEST(NSRawDeviceReadProbe, OpensFilesOfItsFolderOnlyAndTellsARefusalForWantOfRights) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile image(folder.filePath(QStringLiteral("sdb1")));
  ASSERT_TRUE(image.open(QIODevice::WriteOnly));
  image.close();
  ASSERT_TRUE(image.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  NSRawDeviceReadProbe probe(folder.path());
  EXPECT_EQ(probe.OpenRawDevice(QStringLiteral("sdb1")), RawDeviceOpen::Opened);
  EXPECT_EQ(probe.OpenRawDevice(QStringLiteral("sdb2")), RawDeviceOpen::Failed);
  // This path leads back to the very file that opened above, so the failure comes from the form of
  // the name and not from a missing file.
  EXPECT_EQ(probe.OpenRawDevice(QStringLiteral("../") + QDir(folder.path()).dirName() + QStringLiteral("/sdb1")),
            RawDeviceOpen::Failed);
  EXPECT_FALSE(probe.isSIP_Enabled());
  // The fake probe fails to open here, and a plain failure must not be reported as missing rights.
  EXPECT_FALSE(Model(Volume("sdb2", "msdos"), {}, false)->NeedsRights());

  const QString devices = folder.path();
  // The statement runs in a child process, so neither the dropped identity nor the changed
  // permissions affect the rest of the test run. The group is dropped before the user, because
  // afterwards the right to change it is gone. An ordinary user owns the file and must take away
  // its permissions to be refused. Exit code 2 means the drop failed, 1 that the refusal was not
  // seen. _Exit skips destructors, so the child leaves the parent's folder in place.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        if (::geteuid() != 0) QFile::setPermissions(devices + QStringLiteral("/sdb1"), {});
        auto ordinary = std::make_shared<NSRawDeviceReadProbe>(devices);
        const bool refused = ordinary->OpenRawDevice(QStringLiteral("sdb1")) == RawDeviceOpen::NeedsRights;
        const bool named = NSDiskModel::Create(Volume("sdb1", "msdos"), {}, ordinary)->NeedsRights();
        std::_Exit(refused && named ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
