// Root writing for a user with that user's file-system rights: they are the writing thread's
// alone and end with the scope; the kernel checks the user's permissions, and what is made is the
// user's. A file put in place of another is put there only where the user could do so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "AtomicFile.h"
#include "TemporaryFolder.h"
#include "UserFileRights.h"

using namespace foundation;

namespace {

constexpr uid_t kUser = 4100011;   // whom root writes for
constexpr uid_t kOther = 4100012;  // another user of the machine

struct Owner {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  bool operator==(const Owner&) const = default;
};

Owner OwnerOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {info.st_uid, info.st_gid};
}

class WritingForAUser : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    // Every user may pass the scratch folder; each folder below is its owner's.
    ASSERT_EQ(::chmod(m_Scratch.path().c_str(), 0755), 0);
  }

  std::string Folder(const std::string& name, uid_t owner, mode_t mode) const {
    const std::string path = m_Scratch.file(name);
    std::filesystem::create_directory(path);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  static void File(const std::string& path, const std::string& text, uid_t owner, mode_t mode) {
    std::ofstream(path) << text;
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  }

  const FileUser m_User = FileUserOf(kUser, kUser);
  TemporaryFolder m_Scratch;
};

// Linux keeps the file-system ids per thread (the C library's wrappers are the bare system calls):
// a thread writing for the user never lends the user's rights to the others, nor keeps them.
TEST_F(WritingForAUser, TheRightsAreTheWritingThreadsAloneAndEndWithTheScope) {
  const std::string folder = Folder("shared", 0, 0777);
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0;
  const auto waitFor = [&](int wanted) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return step == wanted; });
  };
  const auto next = [&] {
    std::lock_guard lock(mutex);
    ++step;
    changed.notify_all();
  };
  std::thread writer([&] {
    {
      const WritingAs as(m_User);
      EXPECT_TRUE(as.ok());
      std::ofstream(folder + "/user's") << "x";
      next();      // 1: the user's rights held
      waitFor(2);  // the other thread has written meanwhile
    }
    std::ofstream(folder + "/after") << "x";
  });
  waitFor(1);
  std::ofstream(folder + "/meanwhile") << "x";
  next();
  writer.join();
  EXPECT_EQ(OwnerOf(folder + "/user's"), (Owner{kUser, kUser}));
  EXPECT_EQ(OwnerOf(folder + "/meanwhile"), (Owner{0, 0}));
  EXPECT_EQ(OwnerOf(folder + "/after"), (Owner{0, 0}));
}

// Inside the user's scope, a step that must not be the user's (a thread or the service started, the
// process's own files) has the rights the thread had before, however deep the scopes; the user's
// come back after it. A thread started there keeps the process's own rights for its life.
TEST_F(WritingForAUser, OwnRightsComeBackForAStepInsideAndTheUsersAfterIt) {
  const std::string folder = Folder("shared", 0, 0777);
  const WritingAs as(m_User);
  ASSERT_TRUE(as.ok());
  {
    const WritingAs again(m_User);
    const WithOwnRights own;
    std::ofstream(folder + "/own") << "x";
    std::thread([&] { std::ofstream(folder + "/started") << "x"; }).join();
  }
  std::ofstream(folder + "/user's again") << "x";
  EXPECT_EQ(OwnerOf(folder + "/own"), (Owner{0, 0}));
  EXPECT_EQ(OwnerOf(folder + "/started"), (Owner{0, 0}));
  EXPECT_EQ(OwnerOf(folder + "/user's again"), (Owner{kUser, kUser}));
}

// A scope of the user inside one of the same user changes nothing and takes nothing away as it
// ends; one of another user inside it is that user's while it lasts.
TEST_F(WritingForAUser, AScopeOfTheSameUserInsideChangesNothing) {
  const std::string folder = Folder("shared", 0, 0777);
  const WritingAs as(m_User);
  ASSERT_TRUE(as.ok());
  {
    const WritingAs same(m_User);
    EXPECT_TRUE(same.ok());
    std::ofstream(folder + "/inside") << "x";
  }
  std::ofstream(folder + "/after the inner") << "x";
  {
    const WritingAs another(FileUserOf(kOther, kOther));
    EXPECT_TRUE(another.ok());
    std::ofstream(folder + "/another's") << "x";
  }
  std::ofstream(folder + "/the user's again") << "x";
  EXPECT_EQ(OwnerOf(folder + "/inside"), (Owner{kUser, kUser}));
  EXPECT_EQ(OwnerOf(folder + "/after the inner"), (Owner{kUser, kUser}));
  EXPECT_EQ(OwnerOf(folder + "/another's"), (Owner{kOther, kOther}));
  EXPECT_EQ(OwnerOf(folder + "/the user's again"), (Owner{kUser, kUser}));
}

// A thread that keeps rights between steps stays the user's from one step to the next of the same
// user, a step for none or another user begins with its own rights or that user's, a step that must
// be its own still is, and its own come back when it lets the kept ones go or stops keeping them.
// Elsewhere a step's rights end with it.
TEST_F(WritingForAUser, KeptRightsLastFromOneStepToTheNextOfTheSameUser) {
  const std::string folder = Folder("shared", 0, 0777);
  const auto step = [&](const std::optional<FileUser>& user, const std::string& name) {
    KeepRightsFor(user);
    const WritingAs as(user);
    EXPECT_TRUE(as.ok()) << name;
    std::ofstream(folder + "/" + name) << "x";
  };
  std::thread([&] {
    step(m_User, "not kept");
    std::ofstream(folder + "/after a step not kept") << "x";
    {
      const RightsKeptBetweenSteps keeping;
      step(m_User, "first");
      std::ofstream(folder + "/between") << "x";
      {
        const WithOwnRights own;
        std::ofstream(folder + "/own between") << "x";
      }
      step(m_User, "second");
      step(std::nullopt, "for none");
      std::ofstream(folder + "/after none") << "x";
      step(FileUserOf(kOther, kOther), "another's");
      std::ofstream(folder + "/between another's") << "x";
      LetKeptRightsGo();
      std::ofstream(folder + "/let go") << "x";
      step(m_User, "third");
    }
    std::ofstream(folder + "/no longer keeping") << "x";
  }).join();
  const Owner root{0, 0}, user{kUser, kUser}, other{kOther, kOther};
  const std::pair<const char*, Owner> expected[] = {
      {"not kept", user},   {"after a step not kept", root}, {"first", user},       {"between", user},
      {"own between", root}, {"second", user},                 {"for none", root},    {"after none", root},
      {"another's", other}, {"between another's", other},     {"let go", root},      {"third", user},
      {"no longer keeping", root},
  };
  for (const auto& [name, owner] : expected) EXPECT_EQ(OwnerOf(folder + "/" + name), owner) << name;
}

TEST_F(WritingForAUser, TheKernelChecksTheUsersPermissions) {
  const struct {
    const char* label;
    uid_t owner;
    mode_t mode;
    bool made;
  } cases[] = {
      {"the user's own folder", kUser, 0700, true},
      {"another user's private folder", kOther, 0700, false},
      {"a folder of root's others may read", 0, 0755, false},
  };
  for (const auto& c : cases) {
    const std::string file = Folder(c.label, c.owner, c.mode) + "/new";
    const WritingAs as(m_User);
    ASSERT_TRUE(as.ok());
    errno = 0;
    const bool made = ::mkdir(file.c_str(), 0755) == 0;
    EXPECT_EQ(made, c.made) << c.label;
    if (!c.made) {
      EXPECT_EQ(errno, EACCES) << c.label;
    }
  }
}

// A record saved where the user chose: a file of another user's or of root's stays as it was, the
// user's own is replaced and stays the user's, and nothing of the save is left beside a refused one.
TEST_F(WritingForAUser, ARecordReplacesOnlyWhatTheUserCouldReplace) {
  const struct {
    const char* label;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t fileOwner;  // of the file already there
    mode_t fileMode;
    bool replaced;
  } cases[] = {
      {"another user's file in that user's private home", kOther, 0700, kOther, 0600, false},
      {"root's file in a folder of root's", 0, 0755, 0, 0644, false},
      {"the user's own record", kUser, 0700, kUser, 0644, true},
      {"another user's file in a shared folder", 0, 01777, kOther, 0644, false},
  };
  for (const auto& c : cases) {
    const std::string folder = Folder(c.label, c.folderOwner, c.folderMode);
    const std::string path = folder + "/record.dat";
    File(path, "as it was", c.fileOwner, c.fileMode);
    AtomicWriteOptions options;
    options.writer = m_User;
    EXPECT_EQ(WriteFileAtomically(path, "the record", options), c.replaced) << c.label;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, c.replaced ? "the record" : "as it was") << c.label;
    EXPECT_EQ(OwnerOf(path), (Owner{c.fileOwner, c.fileOwner})) << c.label;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.label;
  }
  // Refused over another's file in a shared folder: a right missing, not a name refused.
  {
    const std::string path = m_Scratch.file("another user's file in a shared folder") + "/record.dat";
    AtomicWriteOptions options;
    options.writer = m_User;
    AtomicFileWriter writer(path, options);
    writer.Write("the record");
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(writer.Failure().error, EPERM);
    EXPECT_FALSE(writer.Failure().naming);
    EXPECT_TRUE(writer.Failure().notReplaceable);
  }
  // A new record is the user's and the user's group's.
  const std::string path = Folder("new", kUser, 0700) + "/record.dat";
  AtomicWriteOptions options;
  options.writer = m_User;
  ASSERT_TRUE(WriteFileAtomically(path, "the record", options));
  EXPECT_EQ(OwnerOf(path), (Owner{kUser, kUser}));
}

}  // namespace
