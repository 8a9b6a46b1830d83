// Where recovered files land (safe names, the three layouts, free names for clashes) and the
// checks on a chosen target folder.
#include "NSRecvoeryFileWindow.h"
#include "RecoveryTargetCheck.h"
#include "RecoveryTargetPaths.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace recovery_paths;

namespace {

struct NameCase {
  std::string name;
  std::optional<std::string> safe;
};

class SafeNames : public testing::TestWithParam<NameCase> {};

TEST_P(SafeNames, SlashAndNulReplacedDotsRefused) { EXPECT_EQ(SafeFileName(GetParam().name), GetParam().safe); }

INSTANTIATE_TEST_SUITE_P(Table, SafeNames,
                         testing::Values(NameCase{"photo.jpg", "photo.jpg"}, NameCase{"a/b.txt", "a_b.txt"},
                                         NameCase{std::string("a\0b", 3), "a_b"}, NameCase{"../../x", ".._.._x"},
                                         NameCase{".", std::nullopt}, NameCase{"..", std::nullopt},
                                         NameCase{"", std::nullopt}, NameCase{".hidden", ".hidden"}));

TEST(RelativeFolders, LeadingDotsBecomeMiddleDotsSoNothingLeavesTheTarget) {
  EXPECT_EQ(RelativeFolder("/DCIM/.thumbnails/"), "DCIM/\xC2\xB7thumbnails");
  EXPECT_EQ(RelativeFolder("/../../etc"), "\xC2\xB7./\xC2\xB7./etc");
  EXPECT_EQ(RelativeFolder("/./a//b"), "\xC2\xB7/a/b");
  EXPECT_EQ(RelativeFolder(""), "");
  EXPECT_EQ(RelativeFolder(std::string("/a\0b/", 5)), "a_b");
  // NTFS folders: one component per name, never a name holding "\".
  EXPECT_EQ(RelativeFolder("/media/vol/Backup\\Level 2\\..\\.hidden\\"), "media/vol/Backup/Level 2/\xC2\xB7./\xC2\xB7hidden");
}

TEST(NameSplit, AtTheLastDot) {
  EXPECT_EQ(SplitName("a.tar.gz"), (std::pair<std::string, std::string>{"a.tar", "gz"}));
  EXPECT_EQ(SplitName("README"), (std::pair<std::string, std::string>{"README", ""}));
  EXPECT_EQ(SplitName(".profile"), (std::pair<std::string, std::string>{".profile", ""}));
}

class TargetFolder : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirendale-target-XXXXXX";
    root = ::mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root); }
  void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  std::string root;
};

TEST_F(TargetFolder, TakenNamesGetACounter) {
  for (const char* name : {"photo.jpg", "a.tar.gz", "README"}) Touch(root + "/" + name);
  EXPECT_EQ(CreatSaveFilePath(root, "photo.jpg"), root + "/photo(1).jpg");
  Touch(root + "/photo(1).jpg");
  EXPECT_EQ(CreatSaveFilePath(root, "photo.jpg"), root + "/photo(2).jpg");
  EXPECT_EQ(CreatSaveFilePath(root, "a.tar.gz"), root + "/a.tar(1).gz");
  EXPECT_EQ(CreatSaveFilePath(root, "README"), root + "/README(1)");
  EXPECT_EQ(CreatSaveFilePath(root, "new.txt"), root + "/new.txt");
  fs::create_symlink(root + "/nowhere", root + "/dangling.txt");
  EXPECT_EQ(CreatSaveFilePath(root, "dangling.txt"), root + "/dangling(1).txt");
  EXPECT_EQ(CreatSaveFilePath(root, ".."), std::nullopt);
  EXPECT_EQ(CreatSaveFilePath(root, "x/y.txt"), root + "/x_y.txt");
}

TEST_F(TargetFolder, ThreeLayouts) {
  int argc = 1;
  char name[] = "results_unit_test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = "IMG.JPG";
  record->Path = "/DCIM/.cache/../100";
  NSFileDataPtr file = NSFileData::CreateDelete(record);
  EXPECT_EQ(NSRecvoeryFileWindow::TargetPath(*file, root, ESaveTypePath),
            root + "/DCIM/\xC2\xB7" "cache/\xC2\xB7./100/IMG.JPG");
  EXPECT_TRUE(fs::is_directory(root + "/DCIM/\xC2\xB7" "cache/\xC2\xB7./100"));
  std::optional<std::string> byKind = NSRecvoeryFileWindow::TargetPath(*file, root, ESaveTypeKind);
  ASSERT_TRUE(byKind);
  EXPECT_EQ(fs::path(*byKind).filename(), "IMG.JPG");
  EXPECT_EQ(fs::path(*byKind).parent_path().filename(), "JPG");
  EXPECT_EQ(fs::path(*byKind).parent_path().parent_path().parent_path(), root);
  EXPECT_EQ(NSRecvoeryFileWindow::TargetPath(*file, root, ESaveTypeFolder), root + "/IMG.JPG");
  record->FileName = "..";
  EXPECT_EQ(NSRecvoeryFileWindow::TargetPath(*NSFileData::CreateDelete(record), root, ESaveTypeFolder), std::nullopt);
  record->FileName = "README";
  auto readme = NSRecvoeryFileWindow::TargetPath(*NSFileData::CreateDelete(record), root, ESaveTypeKind);
  ASSERT_TRUE(readme);
  EXPECT_EQ(fs::path(*readme).parent_path().filename(), "unknown");
}

// ---- target checks

NSDiskModelPtr Volume(const std::string& bsd, const std::string& kind, std::optional<quint64> free,
                      const QString& mount = {}, const QString& whole = {}) {
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = bsd;
  if (!kind.empty()) description[diskarbitration::kDAVolumeKind] = kind;
  NSDiskModelPtr model = NSDiskModel::Create(description);
  model->setWholeBSDName(whole);
  model->setMediaFreeSize(free);
  if (!mount.isEmpty()) model->setDAVolumePath(mount);
  return model;
}

struct TargetCase {
  const char* label;
  NSDiskModelPtr target;  // what the lookup finds for the folder
  NSDiskModelPtr scanned;
  uint64_t selected;
  RecoveryTargetVerdict verdict;
};

class TargetChecks : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetChecks, Verdict) {
  const TargetCase& c = GetParam();
  auto lookup = [&c](const QString&) { return c.target; };
  EXPECT_EQ(CheckRecoveryTarget("/srv/restore", c.scanned, c.selected, lookup), c.verdict) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TargetChecks,
    testing::Values(
        TargetCase{"room to spare", Volume("sdc1", "ext4", 1000), Volume("sdb1", "msdos", 0), 999,
                   RecoveryTargetVerdict::Start},
        TargetCase{"free equal to the selection", Volume("sdc1", "ext4", 1000), Volume("sdb1", "msdos", 0), 1000,
                   RecoveryTargetVerdict::NoSpace},
        TargetCase{"free space unknown", Volume("sdc1", "ext4", std::nullopt), Volume("sdb1", "msdos", 0), 1,
                   RecoveryTargetVerdict::NoSpace},
        TargetCase{"ntfs in any case", Volume("sdc1", "NtFs", 1 << 30), Volume("sdb1", "msdos", 0), 1,
                   RecoveryTargetVerdict::Ntfs},
        TargetCase{"no volume", nullptr, Volume("sdb1", "msdos", 0), 1, RecoveryTargetVerdict::NoVolume},
        TargetCase{"the scanned volume", Volume("sdb1", "msdos", 1 << 30), Volume("sdb1", "msdos", 0), 1,
                   RecoveryTargetVerdict::ScannedVolume},
        TargetCase{"a volume of the scanned disk", Volume("sdb2", "exfat", 1 << 30, {}, "sdb"),
                   Volume("sdb", "", 0), 1, RecoveryTargetVerdict::ScannedVolume},
        TargetCase{"another volume of the same disk", Volume("sdb2", "exfat", 1 << 30, {}, "sdb"),
                   Volume("sdb1", "msdos", 0, {}, "sdb"), 1, RecoveryTargetVerdict::Start},
        TargetCase{"below the scanned volume's mount point", nullptr,
                   Volume("sdb1", "msdos", 0, "/srv"), 1, RecoveryTargetVerdict::ScannedVolume}));

TEST(TargetPath, RootHomeMovesIntoTheUsersHome) {
  EXPECT_EQ(RewriteRootHomePath("/private/var/root/Documents", "/home/ann"), "/home/ann/Documents");
  EXPECT_EQ(RewriteRootHomePath("/private/var/root", "/home/ann"), "/private/var/root");
  EXPECT_EQ(RewriteRootHomePath("/srv/x", "/home/ann"), "/srv/x");
}

}  // namespace
