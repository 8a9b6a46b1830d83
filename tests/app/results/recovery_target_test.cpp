// Where recovered files land (safe names, the three layouts, free names for clashes) and the
// checks on a chosen target folder.
#include "../../platform/foundation/TemporaryFolder.h"
#include "ActingForUser.h"
#include "DeepPathRecord.h"
#include "FolderIdentity.h"
#include "HeldSaveFolders.h"
#include "MadeFolderTree.h"
#include "MountedVolume.h"
#include "NSFileRecoveryManager.h"
#include "NSRecvoeryFileWindow.h"
#include "ReadDevices.h"
#include "RecoveryTargetCheck.h"
#include "RecoveryFailure.h"
#include "RecoveryPartName.h"
#include "RecoveryRunFolder.h"
#include "RecoveryTargetPaths.h"
#include "ScopedTmpfs.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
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
  // The category names are taken before the save starts; the save thread never reads the table.
  NSRecvoeryFileWindow::CategoryFolderNames names = NSRecvoeryFileWindow::TakeCategoryFolderNames();
  EXPECT_EQ(names.size(), 6u);
  names["图片"] = "Pictures";
  PathLayoutFolders folders;
  EXPECT_EQ(NSRecvoeryFileWindow::TargetPath(*file, root, ESaveTypePath, names, folders),
            root + "/DCIM/\xC2\xB7" "cache/\xC2\xB7./100/IMG.JPG");
  EXPECT_TRUE(fs::is_directory(root + "/DCIM/\xC2\xB7" "cache/\xC2\xB7./100"));
  std::optional<std::string> byKind = NSRecvoeryFileWindow::TargetPath(*file, root, ESaveTypeKind, names, folders);
  ASSERT_TRUE(byKind);
  EXPECT_EQ(fs::path(*byKind).filename(), "IMG.JPG");
  EXPECT_EQ(fs::path(*byKind).parent_path().filename(), "JPG");
  EXPECT_EQ(fs::path(*byKind).parent_path().parent_path(), fs::path(root) / "Pictures");
  EXPECT_EQ(NSRecvoeryFileWindow::TargetPath(*file, root, ESaveTypeFolder, names, folders), root + "/IMG.JPG");
  record->FileName = "..";
  EXPECT_EQ(NSRecvoeryFileWindow::TargetPath(*NSFileData::CreateDelete(record), root, ESaveTypeFolder, names, folders),
            std::nullopt);
  record->FileName = "README";
  auto readme =
      NSRecvoeryFileWindow::TargetPath(*NSFileData::CreateDelete(record), root, ESaveTypeKind, names, folders);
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
  FolderWriting writable = FolderWriting::writable;  // whether files can be made in the folder
};

class TargetChecks : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetChecks, Verdict) {
  const TargetCase& c = GetParam();
  auto lookup = [&c](const QString&) { return c.target; };
  auto volumeFree = [](const QString&) { return std::optional<quint64>(); };  // the volume's figure counts
  auto writable = [&c](const QString&) { return c.writable; };
  EXPECT_EQ(CheckRecoveryTarget("/srv/restore", c.scanned, c.selected, lookup, volumeFree, writable), c.verdict)
      << c.label;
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
                   Volume("sdb1", "msdos", 0, "/srv"), 1, RecoveryTargetVerdict::ScannedVolume},
        TargetCase{"a read-only folder with room", Volume("sdc1", "ext4", 1000), Volume("sdb1", "msdos", 0), 1,
                   RecoveryTargetVerdict::ReadOnly, FolderWriting::readOnly},
        TargetCase{"a read-only folder of no known volume", nullptr, Volume("sdb1", "msdos", 0), 1,
                   RecoveryTargetVerdict::ReadOnly, FolderWriting::readOnly},
        TargetCase{"a read-only folder on the scanned volume", Volume("sdb1", "msdos", 1 << 30),
                   Volume("sdb1", "msdos", 0), 1, RecoveryTargetVerdict::ScannedVolume, FolderWriting::readOnly},
        TargetCase{"a folder the user may not write into", Volume("sdc1", "ext4", 1000), Volume("sdb1", "msdos", 0),
                   1, RecoveryTargetVerdict::NotPermitted, FolderWriting::notPermitted}));

// A tmpfs folder is not the system disk that holds its mount point: its own free space counts.
TEST(TargetChecksFreeSpace, AskTheFoldersOwnFileSystem) {
  ScopedTmpfs small(1024 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  const QString folder = QString::fromStdString(small.Path() + "/not/made/yet");
  auto systemDisk = [](const QString&) { return Volume("sda1", "ext4", quint64{1} << 40); };
  const NSDiskModelPtr scanned = Volume("sdb1", "msdos", 0);
  const std::optional<quint64> free = FolderFreeBytes(folder);
  ASSERT_TRUE(free);
  EXPECT_LE(*free, 1024u * 1024u);
  EXPECT_EQ(CheckRecoveryTarget(folder, scanned, 2 * 1024 * 1024, systemDisk), RecoveryTargetVerdict::NoSpace);
  EXPECT_EQ(CheckRecoveryTarget(folder, scanned, 1000, systemDisk), RecoveryTargetVerdict::Start);
  // Read-only, it refuses the administrator too, before any file is tried.
  ASSERT_TRUE(small.RemountReadOnly());
  EXPECT_EQ(CheckRecoveryTarget(folder, scanned, 1000, systemDisk), RecoveryTargetVerdict::ReadOnly);
}

// The users the checks for a user look with; each test's scratch folder is one they all may pass.
constexpr uid_t kUser = 4100021, kOther = 4100022;

// What became of a run's target folder, looked at with the user's rights: moved, removed, another
// folder or a link put in its place, or a link into a folder the user may not enter (the look
// refused: no longer reachable, not a disk error the run would go on through), or left in place
// but closed to the user (no longer writable or searchable).
TEST(TargetWatchForAUser, TellsWhatBecameOfTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TemporaryFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const ActingForUser forUser(kUser);
  const std::string target = scratch.file("target"), away = scratch.file("away"), own = scratch.file("own"),
                    others = scratch.file("others");
  for (const auto& [folder, owner] : {std::pair{own, kUser}, std::pair{others, kOther}}) {
    fs::create_directory(folder);
    ::chown(folder.c_str(), owner, owner);
    ::chmod(folder.c_str(), 0700);
  }
  fs::create_directory(others + "/inner");
  const struct {
    const char* label;
    std::function<void()> change;
    FolderChange seen;
  } cases[] = {
      {"left alone", [] {}, FolderChange::none},
      {"moved", [&] { fs::rename(target, away); }, FolderChange::moved},
      {"removed", [&] { fs::remove(target); }, FolderChange::removed},
      {"another folder put in its place",
       [&] {
         fs::rename(target, away);
         fs::create_directory(target);
       },
       FolderChange::exchanged},
      {"a link to the user's own folder put in its place",
       [&] {
         fs::rename(target, away);
         fs::create_directory_symlink(own, target);
       },
       FolderChange::exchanged},
      {"a link into another user's private folder put in its place",
       [&] {
         fs::rename(target, away);
         fs::create_directory_symlink(others + "/inner", target);
       },
       FolderChange::unreachable},
      {"made 0000", [&] { ::chmod(target.c_str(), 0); }, FolderChange::refused},
      {"made 0555", [&] { ::chmod(target.c_str(), 0555); }, FolderChange::refused},
  };
  for (const auto& c : cases) {
    fs::create_directory(target);
    ::chown(target.c_str(), kUser, kUser);
    FolderWatch watch(target, foundation::DesktopFileUser());
    watch.Begin();
    c.change();
    EXPECT_EQ(watch.Change(), c.seen) << c.label;
    fs::remove_all(target);
    fs::remove_all(away);
  }
}

// Root acting for a user (started through pkexec) checks the chosen folder with that user's
// rights: another user's private home and a folder of root's are refused as folders the user may
// not write into (not as read-only), before anything is written there, and so told; the user's own
// folder passes.
TEST(TargetChecksForAUser, AFolderTheUserMayNotWriteIsRefusedAsSuch) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TemporaryFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const ActingForUser forUser(kUser);
  const struct {
    const char* label;
    uid_t owner;
    mode_t mode;
    FolderWriting writable;
  } cases[] = {
      {"the user's own folder", kUser, 0700, FolderWriting::writable},
      {"another user's private home", kOther, 0700, FolderWriting::notPermitted},
      {"a folder of root's", 0, 0755, FolderWriting::notPermitted},
  };
  for (const auto& c : cases) {
    const std::string folder = scratch.file(c.label);
    fs::create_directory(folder);
    ::chown(folder.c_str(), c.owner, c.owner);
    ::chmod(folder.c_str(), c.mode);
    // The folder itself, and one still to be made in it.
    for (const std::string& chosen : {folder, folder + "/out"}) {
      EXPECT_EQ(FolderWritable(QString::fromStdString(chosen)), c.writable) << c.label << ": " << chosen;
    }
    EXPECT_TRUE(fs::is_empty(folder)) << c.label;
  }
  EXPECT_EQ(::access(scratch.path().c_str(), W_OK), 0) << "the check leaves the thread root";
  EXPECT_STREQ(QuestionOf(RecoveryTargetVerdict::NotPermitted)->textKey, "RecoverTargetNotPermitted");
  EXPECT_STREQ(QuestionOf(RecoveryTargetVerdict::NotPermitted, SaveKind::scanRecord)->textKey,
               "RecordTargetNotPermitted");
}

// A scan record's file may take the place of a file already there only where the user could put a
// new file in its place: in a folder with the sticky bit (a shared 1777 folder, /tmp) only the file's
// owner or the folder's may, and never over a folder. Alike for the user itself and for root acting
// for the user (started through pkexec).
TEST(TargetChecksForAUser, AFileTheUserMayNotReplaceIsSoNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TemporaryFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const struct {
    const char* label;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t fileOwner;
    bool isFolder;
    bool replaceable;
  } cases[] = {
      {"another user's file in a shared folder", 0, 01777, kOther, false, false},
      {"root's file in a shared folder", 0, 01777, 0, false, false},
      {"the user's own file in a shared folder", 0, 01777, kUser, false, true},
      {"root's file in the user's own folder with the sticky bit", kUser, 01777, 0, false, true},
      {"another user's file in a folder the user may write", kUser, 0777, kOther, false, true},
      {"a folder of the user's at the name", kUser, 0777, kUser, true, false},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    const std::string folder = scratch.file(c.label);
    fs::create_directory(folder);
    ::chown(folder.c_str(), c.folderOwner, c.folderOwner);
    ::chmod(folder.c_str(), c.folderMode);
    const std::string path = folder + "/record.dat";
    if (c.isFolder)
      fs::create_directory(path);
    else
      std::ofstream(path) << "as it was";
    ::chown(path.c_str(), c.fileOwner, c.fileOwner);
    paths.push_back(path);
  }
  // Each case's answer as a bit, so that a child can hand them all back in its exit status.
  auto answers = [&] {
    int bits = 0;
    for (size_t at = 0; at < paths.size(); ++at)
      if (FileReplaceable(QString::fromStdString(paths[at]))) bits |= 1 << at;
    return bits;
  };
  int expected = 0;
  for (size_t at = 0; at < std::size(cases); ++at)
    if (cases[at].replaceable) expected |= 1 << at;
  for (const bool actingForTheUser : {true, false}) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (actingForTheUser) {
        ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
        ::unsetenv("SUDO_UID");
      } else if (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) {
        _exit(255);
      }
      _exit(answers());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), expected) << (actingForTheUser ? "root acting for the user" : "the user");
  }
  EXPECT_TRUE(FileReplaceable(QString::fromStdString(scratch.file("nothing here.dat"))));
}

// A legal 254-character CJK name is 766 UTF-8 bytes with its extension, more than most Linux file
// systems take: it is shortened before a whole character, keeping its extension, and saves.
TEST_F(TargetFolder, ANameTooLongForTheFileSystemIsShortenedAtACharacter) {
  std::string cjk;
  for (int i = 0; i < 254; ++i) cjk += "\xE6\x96\x87";  // U+6587
  const size_t nameMax = NameMaxOf(root);
  ASSERT_LT(nameMax, cjk.size());
  for (int copy = 0; copy < 3; ++copy) {
    const std::optional<std::string> path = CreatSaveFilePath(root, cjk + ".jpg");
    ASSERT_TRUE(path);
    const std::string name = fs::path(*path).filename().string();
    EXPECT_LE(name.size(), nameMax);
    const std::string suffix = copy == 0 ? ".jpg" : "(" + std::to_string(copy) + ").jpg";
    ASSERT_GT(name.size(), suffix.size());
    EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
    const std::string base = name.substr(0, name.size() - suffix.size());
    EXPECT_EQ(base.size() % 3, 0u);
    EXPECT_EQ(cjk.compare(0, base.size(), base), 0);
    EXPECT_GE(base.size() + suffix.size() + 3, nameMax);  // no more cut than a character
    Touch(*path);
    ASSERT_TRUE(fs::exists(*path));
  }
  // A folder of such a name, kept by the first layout, is shortened alike.
  const fs::path folder = PathLayoutFolders().SavePathFolder(root, "/" + cjk + "/").value_or("");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_LE(folder.parent_path().filename().string().size(), nameMax);
}

// Two long folder names that share the part the target keeps become two folders, each with its
// own files, as two such file names become two files; a name that fits keeps a folder of its own.
TEST_F(TargetFolder, LongFolderNamesThatShareTheirStartStayApart) {
  const size_t nameMax = NameMaxOf(root);
  const std::string shared(nameMax, 'd');
  PathLayoutFolders folders;
  auto folderOf = [&](const std::string& path) { return folders.SavePathFolder(root, path).value_or(""); };
  const std::string first = folderOf("/" + shared + "-2023/sub/");
  const std::string second = folderOf("/" + shared + "-2024/sub/");
  const std::string exact = folderOf("/" + shared + "/sub/");
  EXPECT_NE(first, second);
  EXPECT_NE(exact, first);
  EXPECT_NE(exact, second);
  EXPECT_EQ(folderOf("/" + shared + "-2023/sub/"), first);
  EXPECT_EQ(folderOf("/" + shared + "-2024/sub"), second);
  for (const std::string& folder : {first, second, exact}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_LE(fs::path(folder).parent_path().parent_path().filename().string().size(), nameMax);
  }
  EXPECT_EQ(fs::path(second).parent_path().parent_path().filename(), shared.substr(0, nameMax - 3) + "(1)");
}

// A found path deeper than the target can hold (a hostile record's million folders) is refused
// as too long, once the folders laid out reach the target's longest path, having made nothing;
// the walk looks at each folder once, so even a million take little time.
TEST_F(TargetFolder, APathLongerThanTheTargetTakesIsRefusedAsSuch) {
  PathLayoutFolders folders;
  std::vector<std::string> made;
  FolderFailure failure;
  const std::clock_t start = std::clock();
  EXPECT_EQ(folders.SavePathFolder(root, DeepFolderPath(1000000), &made, &failure), std::nullopt);
  // Processor time, not wall time: a loaded machine does not fail it; laying out every level
  // again for the next took minutes.
  EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 20.0);
  EXPECT_EQ(failure.error, ENAMETOOLONG);
  EXPECT_TRUE(failure.tooDeep);
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(fs::is_empty(root));
}

// A folder that fits with no room left for the file's name refuses the file as too long too;
// a shorter name still fits there.
TEST_F(TargetFolder, AFolderWithoutRoomForTheNameRefusesTheFile) {
  const size_t pathMax = PathMaxOf(root);
  // Folders "/d" down to 40 bytes short of the longest path, NUL included.
  const size_t depth = (pathMax - 40 - root.size()) / 2;
  auto record = std::make_shared<NSDeletedFileModel>();
  record->Path = DeepFolderPath(depth);
  PathLayoutFolders folders;
  const NSRecvoeryFileWindow::CategoryFolderNames names;
  for (const auto& [fileName, fits] : {std::pair{std::string(60, 'n') + ".jpg", false}, {std::string("n.jpg"), true}}) {
    SCOPED_TRACE(fileName);
    record->FileName = fileName;
    FolderFailure failure;
    const std::optional<std::string> path = NSRecvoeryFileWindow::TargetPath(
        *NSFileData::CreateDelete(record), root, ESaveTypePath, names, folders, nullptr, nullptr, &failure);
    EXPECT_EQ(path.has_value(), fits);
    EXPECT_EQ(failure.tooDeep, !fits);
    if (path) {
      EXPECT_LT(path->size(), pathMax);
    }
  }
}

// A stop ends the layout between two folders, as a stop the file did not get past: nothing more
// is made, and the failure says it was stopped.
TEST_F(TargetFolder, AStopEndsTheLayoutBetweenFolders) {
  PathLayoutFolders folders;
  std::vector<std::string> made;
  FolderFailure failure;
  int asked = 0;
  EXPECT_EQ(folders.SavePathFolder(root, DeepFolderPath(1000), &made, &failure, [&asked] { return ++asked > 10; }),
            std::nullopt);
  EXPECT_EQ(asked, 11);
  EXPECT_EQ(failure.error, ECANCELED);
  EXPECT_FALSE(failure.tooDeep);
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(fs::is_empty(root));
}

// The layout holds each folder once, when it makes it or first uses it: its saves carry that
// folder's identity, and the folders made later are made from the target held, so a target moved
// away and replaced by a link leads nothing new through the link. A held folder its path no longer
// leads to, once let go of, is not taken for the one held (ESTALE).
TEST_F(TargetFolder, EachFolderIsHeldOnceAndNewFoldersGoWhereTheTargetIs) {
  const std::string target = root + "/target", away = root + "/away", elsewhere = root + "/elsewhere";
  fs::create_directory(target);
  fs::create_directory(elsewhere);
  PathLayoutFolders folders;
  std::optional<SaveFolderHold> first, again;
  ASSERT_TRUE(folders.SavePathFolder(target, "/a", nullptr, nullptr, {}, &first));
  ASSERT_TRUE(folders.SavePathFolder(target, "/a", nullptr, nullptr, {}, &again));
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->held, again->held) << "the folder was opened again";
  struct stat a {};
  ASSERT_EQ(::stat((target + "/a").c_str(), &a), 0);
  EXPECT_EQ(first->identity, (FolderIdentity{a.st_dev, a.st_ino}));
  fs::rename(target, away);
  fs::create_directory_symlink(elsewhere, target);
  std::optional<SaveFolderHold> later;
  ASSERT_TRUE(folders.SavePathFolder(target, "/b", nullptr, nullptr, {}, &later));
  EXPECT_TRUE(fs::is_directory(away + "/b"));
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "made through the link";
  // Let go of by the folders used after it, then asked for again: its path leads elsewhere now.
  for (size_t other = 0; other < HeldSaveFolders::MostKept() + 1; ++other)
    ASSERT_TRUE(folders.SavePathFolder(target, "/c" + std::to_string(other)));
  fs::create_directory(elsewhere + "/a");
  FolderFailure failure;
  EXPECT_EQ(folders.SavePathFolder(target, "/a", nullptr, &failure), std::nullopt);
  EXPECT_EQ(failure.error, ESTALE);
  EXPECT_EQ(failure.name, "a");
}

// A save folder is held even when the process has no descriptor left: the folders kept only to
// keep their numbers are let go of first. And at a low limit few are kept at all.
TEST_F(TargetFolder, AFolderIsHeldOutOfDescriptorsByLettingGoOfTheKeptOnes) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  HeldSaveFolders held;
  int error = 0;
  for (size_t k = 0; k < 3; ++k) {
    const std::string folder = root + "/k" + std::to_string(k);
    fs::create_directory(folder);
    ASSERT_TRUE(held.Hold(k, folder, {}, error)) << error;
  }
  fs::create_directory(root + "/new");
  // Every descriptor taken, under a limit low enough to fill.
  rlimit low = before;
  low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 256);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(HeldSaveFolders::MostKept(), 16u);
  std::vector<int> taken;
  for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) taken.push_back(fd);
  const std::optional<SaveFolderHold> got = held.Hold(99, root + "/new", {}, error);
  const int lastError = error;
  for (const int fd : taken) ::close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_TRUE(got) << strerror(lastError);
}

// A run's end removes the folders it made and left empty, and only those: a chain that holds a
// saved file stays whole, a folder there before stays, and a made folder the user swapped for a
// link is not followed. Each folder is opened once, from its parent, so the end of a deep record
// costs about what laying it out cost; walking each made folder's path again from the run's
// folder, as the end did, took about a hundred times that at this depth.
TEST_F(TargetFolder, TheEndRemovesTheEmptyFoldersItMadeInOneWalkAtAnyDepth) {
  constexpr size_t kChains = 100, kDepth = 100;
  fs::create_directories(root + "/there/before");
  PathLayoutFolders folders;
  std::vector<std::string> made;
  std::vector<std::string> bottoms;
  const std::clock_t layoutStart = std::clock();
  for (size_t chain = 0; chain < kChains; ++chain) {
    const std::optional<std::string> folder =
        folders.SavePathFolder(root, "/c" + std::to_string(chain) + DeepFolderPath(kDepth - 1), &made);
    ASSERT_TRUE(folder) << chain;
    bottoms.push_back(*folder);
  }
  const std::clock_t layoutTime = std::clock() - layoutStart;
  ASSERT_TRUE(folders.SavePathFolder(root, "/there/before/new/", &made));
  EXPECT_EQ(made.size(), kChains * kDepth + 1);
  // A saved file at the bottom of every other chain.
  for (size_t chain = 0; chain < kChains; chain += 2) Touch(bottoms[chain] + "saved.jpg");
  // Chain 1's second folder is moved away and a link to it put in its place: its empty folders
  // are no longer where the run made them.
  ASSERT_EQ(::rename((root + "/c1/d").c_str(), (root + "/away").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/away").c_str(), (root + "/c1/d").c_str()), 0);

  MadeFolderTree tree(root);
  tree.AddMade(made);
  const std::shared_ptr<const RecoveryRunFolder> runFolder = RecoveryRunFolder::Open(root, std::nullopt);
  ASSERT_TRUE(runFolder);
  const std::clock_t endStart = std::clock();
  runFolder->RemoveEmptyFolders(tree);
  const std::clock_t endTime = std::clock() - endStart;

  for (size_t chain = 0; chain < kChains; chain += 2) EXPECT_TRUE(fs::exists(bottoms[chain] + "saved.jpg")) << chain;
  for (size_t chain = 3; chain < kChains; chain += 2) EXPECT_FALSE(fs::exists(root + "/c" + std::to_string(chain)));
  EXPECT_TRUE(fs::is_symlink(root + "/c1/d"));
  EXPECT_TRUE(fs::is_directory(root + "/away" + DeepFolderPath(kDepth - 2))) << "removed through a link";
  EXPECT_TRUE(fs::is_directory(root + "/there/before"));
  EXPECT_FALSE(fs::exists(root + "/there/before/new"));
  // Processor time of the same run: load slows both alike.
  EXPECT_LT(endTime, 5 * layoutTime + CLOCKS_PER_SEC / 10)
      << "the end took " << endTime << " ticks, the layout " << layoutTime;
}

// A run whose process has no descriptor left still removes the empty folders it made: its folder
// keeps a few from the start for that, and the walk holds fewer levels when it must. A save that
// failed so says why, in the application and in the service.
TEST_F(TargetFolder, ARunOutOfDescriptorsLeavesNoEmptyFolderItMade) {
  PathLayoutFolders folders;
  std::vector<std::string> made;
  ASSERT_TRUE(folders.SavePathFolder(root, "/run/a/b/c/d/e/f/g/h", &made));
  ASSERT_TRUE(folders.SavePathFolder(root, "/run/other", &made));
  MadeFolderTree tree(root);
  tree.AddMade(made);
  const std::shared_ptr<const RecoveryRunFolder> runFolder = RecoveryRunFolder::Open(root, std::nullopt);
  ASSERT_TRUE(runFolder);
  std::vector<int> taken;
  for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
  const int error = errno;
  // A save whose disk would not open then (the service's side) says why too.
  const std::optional<std::string> unread = WithDescriptorsLooked(std::string(kRecoveryReadFailed));
  runFolder->RemoveEmptyFolders(tree);
  for (const int fd : taken) ::close(fd);
  ASSERT_TRUE(error == EMFILE || error == ENFILE);
  EXPECT_EQ(unread, std::string(kRecoveryNoDescriptors));
  EXPECT_EQ(WithDescriptorsLooked(std::string(kRecoveryReadFailed)), std::string(kRecoveryReadFailed));
  EXPECT_FALSE(fs::exists(root + "/run"));
  EXPECT_EQ(TargetFailureText(error, false, kRecoveryWriteFailed), std::string(kRecoveryNoDescriptors));
  EXPECT_EQ(FolderFailureText(error, kRecoveryFolderNotOpened), std::string(kRecoveryNoDescriptors));
  EXPECT_EQ(NSFileRecoveryManager::FailureReasonKey(std::string(kRecoveryNoDescriptors)),
            std::string("RecoverWhyNoDescriptors"));
}

TEST(NameFitting, CutsTheBaseAtACharacterAndKeepsSuffixAndExtension) {
  EXPECT_EQ(FittedName("photo", "", "jpg", 255), "photo.jpg");
  EXPECT_EQ(FittedName("abcdefgh", "(2)", "txt", 10), "abc(2).txt");
  EXPECT_EQ(FittedName("\xC3\xA9\xC3\xA9\xC3\xA9", "", "md", 8), "\xC3\xA9\xC3\xA9.md");   // not 5 bytes of "é"
  EXPECT_EQ(FittedName("ab", "", std::string(20, 'e'), 10), "ab." + std::string(7, 'e'));  // no room for the base
  EXPECT_EQ(CutAtCharacter("a\xE6\x96\x87", 3), "a");
}

TEST_F(TargetFolder, ANameASaveWritesUnderItsPartNameIsTaken) {
  Touch(RecoveryPartPath(root + "/busy.txt"));
  EXPECT_EQ(CreatSaveFilePath(root, "busy.txt"), root + "/busy(1).txt");
}

// A FAT or exFAT target tells names apart without their case: a name held by a save in flight is
// taken for every casing of it, non-ASCII letters included, and is free again once let go.
TEST_F(TargetFolder, ANameInFlightIsTakenWhateverItsCase) {
  const struct {
    const char* held;
    const char* asked;
    const char* given;
  } cases[] = {
      {"fCase0001.bin", "fcase0001.bin", "fcase0001(1).bin"},
      {"REPORT.DOC", "report.doc", "report(1).doc"},
      {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT", "\xC3\xA9T\xC3\x89(1).TXT"},  // Été / éTÉ
      {"\xCE\xA3\xCE\xBF.txt", "\xCF\x83\xCE\xBF.txt", "\xCF\x83\xCE\xBF(1).txt"},     // Σο / σο
      {"same.bin", "other.bin", "other.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    NamesInFlight names;
    const std::optional<std::string> held = names.Take(root, c.held);
    ASSERT_EQ(held, root + "/" + c.held);
    EXPECT_EQ(names.Take(root, c.asked), root + "/" + c.given);
    names.Release(root + "/" + c.given);
    names.Release(*held);
    EXPECT_EQ(names.Take(root, c.asked), root + "/" + c.asked);
  }
}

TEST(TargetPath, RootHomeMovesIntoTheUsersHome) {
  EXPECT_EQ(RewriteRootHomePath("/private/var/root/Documents", "/home/ann"), "/home/ann/Documents");
  EXPECT_EQ(RewriteRootHomePath("/private/var/root", "/home/ann"), "/private/var/root");
  EXPECT_EQ(RewriteRootHomePath("/srv/x", "/home/ann"), "/srv/x");
}

}  // namespace

// A folder whose disk the system cannot tell (a FUSE mount of no device, fusefat here) may be the
// scanned disk: the user is asked before anything is written there. A folder on a device the
// application reads is refused like the scanned volume, whatever the scanned disk's description.
TEST(TargetChecksDeviceOfTheFolder, UnknownIsAskedAboutAndADeviceReadIsRefused) {
  MountedVolume fusefat(MountedVolume::Kind::Fusefat);
  if (!fusefat.Skip().empty()) GTEST_SKIP() << fusefat.Skip();
  MountedVolume read(MountedVolume::Kind::Ext4);
  if (!read.Skip().empty()) GTEST_SKIP() << read.Skip();
  auto anyVolume = [](const QString&) { return Volume("sdc1", "msdos", quint64{1} << 40); };
  auto plenty = [](const QString&) { return std::optional<quint64>(quint64{1} << 40); };
  const NSDiskModelPtr scanned = Volume("sdb1", "msdos", 0);
  const QString unknown = QString::fromStdString(fusefat.Path() + "/restore");
  EXPECT_EQ(CheckRecoveryTarget(unknown, scanned, 1, anyVolume, plenty), RecoveryTargetVerdict::UnknownDevice);
  const QString onRead = QString::fromStdString(read.Path());
  EXPECT_EQ(CheckRecoveryTarget(onRead, scanned, 1, anyVolume, plenty), RecoveryTargetVerdict::Start);
  foundation::NoteDeviceRead(read.Device());
  EXPECT_EQ(CheckRecoveryTarget(onRead, scanned, 1, anyVolume, plenty), RecoveryTargetVerdict::ScannedVolume);
  foundation::ForgetDevicesRead();
}
