// The file a save writes has the target's name only once it is complete, never takes the name
// from a file already there, and leaves nothing behind when the save fails; a full or read-only
// target, or one that refuses the name, says so.
#include <gtest/gtest.h>

#include "FlushRefusingFs.h"
#include "MountedVolume.h"
#include "PartFilesInFlight.h"
#include "RecoveryFailure.h"
#include "RecoveryPartName.h"
#include "RecoveryTarget.h"
#include "SaveOwner.h"
#include "ScopedTmpfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

class SaveTarget : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirendale-save-XXXXXX";
    folder = ::mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Writes `text` through a target in `into` and commits it; the outcome of each step.
  static void WriteAndCommit(const std::string& path, const std::string& text) {
    CRecoveryTarget target;
    ASSERT_TRUE(target.Create(path)) << target.FailureText();
    ASSERT_TRUE(target.WriteAt(Bytes(text), text.size(), 0));
    EXPECT_FALSE(fs::exists(path)) << "named before it is complete";
    ASSERT_TRUE(target.Commit()) << target.FailureText();
  }

  std::string folder;
};

TEST_F(SaveTarget, TheNameAppearsOnlyWhenCompleteAndNeverReplacesAFile) {
  WriteAndCommit(folder + "/a.txt", "complete");
  EXPECT_EQ(ReadAll(folder + "/a.txt"), "complete");

  // Something takes the name while the save writes: the save fails and leaves it as it was.
  CRecoveryTarget late;
  ASSERT_TRUE(late.Create(folder + "/b.txt"));
  ASSERT_TRUE(late.WriteAt(Bytes(std::string("late")), 4, 0));
  std::ofstream(folder + "/b.txt") << "first";
  EXPECT_FALSE(late.Commit());
  EXPECT_EQ(ReadAll(folder + "/b.txt"), "first");
  EXPECT_STREQ(late.FailureText(), kRecoveryNameTaken);

  // A name already there, a dangling link included, is refused at once: a file of the name appeared
  // after the save was given it (a save sent again after its service ended, the name taken meanwhile).
  fs::create_symlink(folder + "/nowhere", folder + "/c.txt");
  CRecoveryTarget taken;
  EXPECT_FALSE(taken.Create(folder + "/a.txt"));
  EXPECT_FALSE(taken.Create(folder + "/c.txt"));
  EXPECT_STREQ(taken.FailureText(), kRecoveryNameTaken);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(SaveTarget, ASaveThatDoesNotCompleteLeavesNothing) {
  {
    CRecoveryTarget discarded;
    ASSERT_TRUE(discarded.Create(folder + "/d.bin"));
    ASSERT_TRUE(discarded.WriteAt(Bytes(std::string(5000, 'd')), 5000, 0));
    discarded.Discard();
    CRecoveryTarget dropped;
    ASSERT_TRUE(dropped.Create(folder + "/e.bin"));
    ASSERT_TRUE(dropped.WriteAt(Bytes(std::string(5000, 'e')), 5000, 0));
  }
  EXPECT_TRUE(Names(folder).empty());
}

// A target that is not absolute would land in the service's working folder: it is refused there
// and everywhere else.
TEST_F(SaveTarget, ARelativeTargetIsRefusedAndNothingIsWritten) {
  fs::create_directory(folder + "/sub");
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  for (const char* relative : {"relative.pdf", "sub/relative.pdf", "./relative.pdf", "../relative.pdf"}) {
    CRecoveryTarget target;
    EXPECT_FALSE(target.Create(relative)) << relative;
    EXPECT_STREQ(target.FailureText(), kRecoveryOpenFailed) << relative;
    EXPECT_FALSE(target.WriteAt(Bytes(std::string("data")), 4, 0)) << relative;
  }
  fs::current_path(before);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(folder + "/sub"));
}

// Root saving for a user (SaveOwner) makes and names the file with the user's rights: in the
// user's folder it is the user's, byte for byte; where the user may not write, nothing is made, and
// the failure says the user may not write there.
TEST_F(SaveTarget, ForAUserTheKernelChecksTheUsersRightsAndTheFileIsTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kUser = 4100031, kOther = 4100032;
  ::chmod(folder.c_str(), 0755);
  const struct {
    const char* label;
    uid_t owner;
    mode_t mode;
    bool saved;
  } cases[] = {
      {"the user's own folder", kUser, 0700, true},
      {"another user's private home", kOther, 0700, false},
      {"a folder of root's", 0, 0755, false},
  };
  const std::string bytes = std::string(70000, 'r') + "end";
  for (const auto& c : cases) {
    const std::string into = folder + "/" + c.label;
    fs::create_directory(into);
    ::chown(into.c_str(), c.owner, c.owner);
    ::chmod(into.c_str(), c.mode);
    const SaveOwnerScope owner(foundation::FileUserOf(kUser, kUser));
    CRecoveryTarget target;
    const bool saved =
        target.Create(into + "/found.bin") && target.WriteAt(Bytes(bytes), bytes.size(), 0) && target.Commit();
    EXPECT_EQ(saved, c.saved) << c.label;
    if (!saved) {
      // Not a read-only folder: one the user may not write into.
      EXPECT_STREQ(target.FailureText(), kRecoveryTargetNotPermitted) << c.label;
    }
    struct stat info {};
    if (c.saved && ::stat((into + "/found.bin").c_str(), &info) == 0) {
      EXPECT_EQ(info.st_uid, kUser);
      EXPECT_EQ(info.st_gid, kUser);
      EXPECT_EQ(ReadAll(into + "/found.bin"), bytes);
    }
    EXPECT_EQ(Names(into).size(), c.saved ? 1u : 0u) << c.label;
  }
  // Outside the owner's scope the service writes with its own rights again.
  WriteAndCommit(folder + "/own.bin", "own");
  struct stat info {};
  ASSERT_EQ(::stat((folder + "/own.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
}

// The service's end removes the part files of its saves in flight through their folders'
// descriptors, with the rights of the user each was made for: a target folder the user swapped
// meanwhile for a link to another user's private folder leads nowhere, and that user's file of the
// part's name stays. (In a child: the end refuses every later part file of the process.)
TEST_F(SaveTarget, AnEndRemovesPartFilesThroughTheirFolderOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kUser = 4100033, kOther = 4100034;
  ::chmod(folder.c_str(), 0755);
  const std::string target = folder + "/target", moved = folder + "/moved", other = folder + "/other";
  for (const auto& [path, owner, mode] : {std::tuple{target, kUser, 0755}, std::tuple{other, kOther, 0700}}) {
    fs::create_directory(path);
    ::chown(path.c_str(), owner, owner);
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
  }
  const std::string part = ".mirendale-0123456789abcdef.part";
  const pid_t child = ::fork();
  if (child == 0) {
    const int at = ::open(target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const uint64_t token = PartFileCreating(at, part, foundation::FileUserOf(kUser, kUser));
    std::ofstream(target + "/" + part) << "part";
    PartFileCreated(token, true);
    if (::rename(target.c_str(), moved.c_str()) != 0 || ::symlink(other.c_str(), target.c_str()) != 0) _exit(2);
    std::ofstream(other + "/" + part) << "the other user's";
    RemovePartFilesInFlight(std::chrono::seconds(2));
    _exit(fs::exists(other + "/" + part) ? (fs::exists(moved + "/" + part) ? 3 : 0) : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no swap; 3: the part file stayed; 4: the other user's file went";
}

// vfat holds no unnamed file: the save writes under its part name and renames it when complete.
TEST_F(SaveTarget, WithoutUnnamedFilesThePartNameIsRenamedIntoPlace) {
  MountedVolume fat(MountedVolume::Kind::Fat, 8);
  if (!fat.Skip().empty()) GTEST_SKIP() << fat.Skip();
  const std::string mount = fat.Path();

  const std::string path = mount + "/photo.jpg";
  CRecoveryTarget target;
  ASSERT_TRUE(target.Create(path));
  EXPECT_TRUE(fs::exists(RecoveryPartPath(path)));
  ASSERT_TRUE(target.WriteAt(Bytes(std::string("jpeg")), 4, 0));
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(target.Commit());
  EXPECT_EQ(ReadAll(path), "jpeg");
  CRecoveryTarget failed;
  ASSERT_TRUE(failed.Create(mount + "/other.jpg"));
  failed.Discard();
  EXPECT_EQ(Names(mount), (std::vector<std::string>{"photo.jpg"}));
}

TEST(SaveTargetFileSystem, AFullOrReadOnlyTargetSaysSoAndKeepsNothing) {
  ScopedTmpfs small(64 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  {
    CRecoveryTarget target;
    ASSERT_TRUE(target.Create(small.Path() + "/big.bin"));
    const std::string bytes(256 * 1024, 'x');
    EXPECT_FALSE(target.WriteAt(Bytes(bytes), bytes.size(), 0));
    EXPECT_STREQ(target.FailureText(), kRecoveryTargetFull);
  }
  EXPECT_TRUE(Names(small.Path()).empty());
  ASSERT_TRUE(small.RemountReadOnly());
  CRecoveryTarget target;
  EXPECT_FALSE(target.Create(small.Path() + "/a.txt"));
  EXPECT_STREQ(target.FailureText(), kRecoveryTargetReadOnly);
}

// A name the target file system will not hold is told as such, not as a read-only folder: too long
// for any file system, and non-ASCII letters onto fusefat, which refuses them with EPERM in a
// writable folder. Nothing is left behind.
TEST(SaveTargetFileSystem, ANameTheTargetRefusesSaysSoAndKeepsNothing) {
  ScopedTmpfs tmpfs(1024 * 1024);
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  MountedVolume fat(MountedVolume::Kind::Fusefat);
  const struct {
    const char* what;
    std::string folder;
    std::string name;
  } cases[] = {{"too long", tmpfs.Path(), std::string(300, 'n') + ".jpg"}, {"fusefat", fat.Path(), "café.jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder == fat.Path() && !fat.Skip().empty()) GTEST_SKIP() << fat.Skip();
    CRecoveryTarget target;
    const bool saved =
        target.Create(c.folder + "/" + c.name) && target.WriteAt(Bytes(std::string("jpeg")), 4, 0) && target.Commit();
    EXPECT_FALSE(saved);
    EXPECT_STREQ(target.FailureText(), kRecoveryNameRefused);
    target.Discard();
    EXPECT_TRUE(Names(c.folder).empty()) << Names(c.folder).front();
  }
}

// A quota or a network file system refuses the bytes only when the file is closed: the save ends
// with that failure and leaves nothing, neither under its name nor under its part name.
TEST(SaveTargetFileSystem, AWriteRefusedAtCloseFailsTheSaveAndKeepsNothing) {
  FlushRefusingFs quota(EDQUOT);
  if (!quota.Mounted()) GTEST_SKIP() << "cannot mount a FUSE file system";
  CRecoveryTarget target;
  ASSERT_TRUE(target.Create(quota.Path() + "/photo.jpg")) << target.FailureText();
  ASSERT_TRUE(target.WriteAt(Bytes(std::string("jpeg")), 4, 0));
  EXPECT_FALSE(target.Commit());
  EXPECT_STREQ(target.FailureText(), kRecoveryTargetFull);
  EXPECT_TRUE(quota.Names().empty()) << quota.Names().front();
}

TEST(RecoveryPartNames, BesideTheTargetShortAndTheSameForTheSameName) {
  const std::string longName(700, 'n');
  EXPECT_EQ(RecoveryPartPath("/x/y/" + longName), RecoveryPartPath("/x/y/" + longName));
  EXPECT_NE(RecoveryPartPath("/x/y/a.jpg"), RecoveryPartPath("/x/y/b.jpg"));
  const fs::path part = RecoveryPartPath("/x/y/" + longName);
  EXPECT_EQ(part.parent_path(), "/x/y");
  EXPECT_LE(part.filename().string().size(), 40u);
  EXPECT_EQ(part.filename().string().front(), '.');
}

}  // namespace
