#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "FolderOfItsOwn.h"
#include "ReadDevices.h"
#include "RunInChild.h"
#include "RuntimeFolder.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

using namespace foundation;

namespace {

struct RuntimeCase {
  const char* label;
  std::string variable;  // XDG_RUNTIME_DIR
  uid_t user;
  std::string folder;
  mode_t rootSession = 0;  // the mode of root's session folder /run/user/0; 0: there is none
};

// The answer as it is in a mount namespace of the child's own, where /run holds only what the case
// names: nothing of the machine's own /run counts. Empty when the child could not tell.
std::string RuntimeFolderInOwnRun(const RuntimeCase& c) {
  int answer[2];
  if (::pipe(answer) != 0) return {};
  const int status = RunInChild([&] {
    ::close(answer[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(10);
    if (!MountFolderOfItsOwn("/run", "mode=0755") || ::mkdir("/run/user", 0755) != 0) _exit(11);
    if (c.rootSession != 0 && (::mkdir("/run/user/0", 0700) != 0 || ::chmod("/run/user/0", c.rootSession) != 0))
      _exit(12);
    const std::string folder = RuntimeFolderFor(c.variable, c.user);
    _exit(::write(answer[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size()) ? 0 : 13);
  });
  ::close(answer[1]);
  std::string folder;
  char part[256];
  for (ssize_t got; (got = ::read(answer[0], part, sizeof part)) > 0;) folder.append(part, static_cast<size_t>(got));
  ::close(answer[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? folder : "(child status " + std::to_string(status) + ")";
}

class RuntimeFolderOf : public testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeFolderOf, IsTheNamedFolderOrTheUsersOwnInMemory) {
  const RuntimeCase& c = GetParam();
  if (::geteuid() == 0) {
    EXPECT_EQ(RuntimeFolderInOwnRun(c), c.folder) << c.label;
    return;
  }
  // Without root no /run of its own can be made: root's session folder is what the machine has.
  if (c.variable.rfind("/run/user/0", 0) == 0) GTEST_SKIP() << "needs root to make /run/user/0";
  EXPECT_EQ(RuntimeFolderFor(c.variable, c.user), c.folder) << c.label;
}

// A user no login session keeps a folder for in /run/user.
constexpr uid_t kSessionless = 3999999;

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolderOf,
    testing::Values(RuntimeCase{"named", "/run/user/1000", 1000, "/run/user/1000/Mirendale"},
                    RuntimeCase{"root, none named", "", 0, "/run/Mirendale"},
                    RuntimeCase{"root, not absolute", "run", 0, "/run/Mirendale"},
                    RuntimeCase{"root, named by the application", "/run/Mirendale", 0, "/run/Mirendale"},
                    RuntimeCase{"root, named by the session", "/run/user/0", 0, "/run/user/0/Mirendale", 0700},
                    RuntimeCase{"no session folder", "", kSessionless, "/dev/shm/Mirendale-3999999"},
                    RuntimeCase{"no session folder, named by the application", "/dev/shm/Mirendale-3999999",
                                kSessionless, "/dev/shm/Mirendale-3999999"},
                    // Missing on a path only root can change: root makes it.
                    RuntimeCase{"root, named by a session whose folder is not made yet", "/run/user/0", 0,
                                "/run/user/0/Mirendale"},
                    RuntimeCase{"root, named by a session whose folder others may enter", "/run/user/0", 0,
                                "/run/Mirendale", 0755}));

// Without a runtime folder named, the process names its own, private; the folder stays the same
// before and after, for the process and for the programs it starts. As root that is
// /run/Mirendale, made here in a /run of the child's own.
TEST(RuntimeFolderName, AStartWithoutOneNamesTheUsersOwn) {
  const int status = RunInChild([] {
    if (::geteuid() == 0 &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         !MountFolderParentOfItsOwn("/run/Mirendale")))
      ::_exit(10);
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string before = RuntimeFolder();
    std::string error;
    if (!NameRuntimeFolder(error)) ::_exit(2);
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named == nullptr || before != named || RuntimeFolder() != before) ::_exit(3);
    if (!GivenRuntimeDirectory().empty()) ::_exit(4);
    struct stat info {};
    if (::lstat(before.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & 0777) != 0700) ::_exit(5);
    if (before.rfind("/tmp/", 0) == 0) ::_exit(6);
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A runtime folder planted as a link (in a folder others may write, /dev/shm) or open to others
// takes no own file.
TEST(RuntimeFolderName, OwnFilesGoOnlyIntoAPrivateRuntimeFolder) {
  TemporaryFolder folder;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", folder.path());
  std::filesystem::create_directory(folder.file("elsewhere"));
  ::chmod(folder.file("elsewhere").c_str(), 0700);
  std::filesystem::create_directory_symlink(folder.file("elsewhere"), folder.file("Mirendale"));
  EXPECT_FALSE(CreateOwnFilesFolder(RuntimeStandIn("Logs")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere/Logs")));

  std::filesystem::remove(folder.file("Mirendale"));
  std::filesystem::create_directory(folder.file("Mirendale"));
  ::chmod(folder.file("Mirendale").c_str(), 0755);
  EXPECT_FALSE(CreateOwnFilesFolder(RuntimeStandIn("Logs")));
  ::chmod(folder.file("Mirendale").c_str(), 0700);
  EXPECT_TRUE(CreateOwnFilesFolder(RuntimeStandIn("Logs")));
}

// Two ordinary users: the one root acts for (who ran pkexec or sudo) and another.
constexpr uid_t kCaller = 4100001;
constexpr uid_t kOtherUser = 4100002;

void MakeFolder(const std::string& path, uid_t owner, mode_t mode) {
  std::filesystem::create_directories(path);
  ::chown(path.c_str(), owner, owner);
  ::chmod(path.c_str(), mode);
}

// Root takes a runtime folder named in its environment only when it is root's own on a path only
// root can change; the caller's (kept by "sudo -E") is left to the caller, whether or not the
// caller made a Mirendale folder in it.
TEST(RootRuntimeFolder, TakesANamedFolderOnlyWhenItIsRootsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TemporaryFolder folder;
  MakeFolder(folder.file("caller"), kCaller, 0700);
  MakeFolder(folder.file("caller-with-ours/Mirendale"), kCaller, 0700);
  MakeFolder(folder.file("caller-with-ours"), kCaller, 0700);
  MakeFolder(folder.file("root"), 0, 0700);
  MakeFolder(folder.file("root-open"), 0, 0755);
  MakeFolder(folder.file("in-callers/root"), 0, 0700);
  MakeFolder(folder.file("in-callers"), kCaller, 0700);
  MakeFolder(folder.file("shared"), 0, 0777);
  std::filesystem::create_directory_symlink(folder.file("root"), folder.file("link-to-root"));
  const struct {
    const char* label;
    std::string named;
    bool taken;
  } cases[] = {
      {"the caller's folder", folder.file("caller"), false},
      {"the caller's folder with a Mirendale of the caller's", folder.file("caller-with-ours"), false},
      {"root's own", folder.file("root"), true},
      {"root's, open to others", folder.file("root-open"), false},
      {"a link to root's own", folder.file("link-to-root"), false},
      {"root's own inside the caller's", folder.file("in-callers/root"), false},
      {"missing, inside the caller's", folder.file("caller/runtime"), false},
      {"missing, inside a folder anyone may change", folder.file("shared/runtime"), false},
      {"missing, inside root's own", folder.file("root/runtime"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RuntimeFolderFor(c.named, 0), c.taken ? c.named + "/Mirendale" : "/run/Mirendale") << c.label;
  // Nothing was made in the folders looked at.
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("caller")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("root/runtime")));
}

// The user's own runtime folder already taken by another user (a folder or a link it made in
// /dev/shm first), or root's open to others: the run names a fresh private folder in /dev/shm
// rather than going without a service or having Qt make one under /tmp, and leaves the other
// user's folder as it was. Each start runs in a mount namespace of its own, with /dev/shm, /tmp,
// /run/user and /run/Mirendale empty memory folders.
TEST(RootRuntimeFolder, AFolderTakenByAnotherUserGivesWayToAFreshOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const struct {
    const char* label;
    uid_t user;
    const char* squatted;  // what the other user made at the user's own folder
  } cases[] = {
      {"a folder of another user's", kCaller, "folder"},
      {"a link to a folder of another user's", kCaller, "link"},
      {"root's folder open to others", 0, "open"},
  };
  for (const auto& c : cases) {
    const uid_t user = c.user;
    const std::string squatted = c.squatted;
    const int status = RunInChild([user, squatted] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(10);
      for (const char* place : {"/dev/shm", "/tmp", "/run/user"})
        if (std::filesystem::is_directory(place) && !MountFolderOfItsOwn(place, "mode=1777")) _exit(11);
      if (!MountFolderOfItsOwn("/run/Mirendale", squatted == "open" ? "mode=0755" : "mode=0700")) _exit(12);
      const std::string own = "/dev/shm/Mirendale-" + std::to_string(user);
      const std::string others = "/dev/shm/others";
      MakeFolder(others, kOtherUser, 0755);
      if (squatted == "folder") MakeFolder(own, kOtherUser, 0700);
      if (squatted == "link") {
        std::filesystem::create_directory_symlink(others, own);
        ::lchown(own.c_str(), kOtherUser, kOtherUser);
      }
      // Told before the rights drop: the user may not reach the build's folder.
      const std::vector<std::filesystem::path> kept = KeptBelow("/tmp");
      ::unsetenv("XDG_RUNTIME_DIR");
      if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) _exit(13);
      std::string error;
      if (!NameRuntimeFolder(error) || error.empty()) _exit(2);
      const char* named = std::getenv("XDG_RUNTIME_DIR");
      const std::string fresh = "/dev/shm/Mirendale-" + std::to_string(user) + "-";
      if (named == nullptr || std::string(named).rfind(fresh, 0) != 0) _exit(3);
      if (RuntimeFolder() != std::string(named) + "/Mirendale") _exit(4);
      struct stat info {};
      if (::lstat(RuntimeFolder().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user ||
          (info.st_mode & 0777) != 0700)
        _exit(5);
      std::error_code failed;
      if (!std::filesystem::is_empty(others, failed) || failed) _exit(6);
      for (const auto& entry : std::filesystem::directory_iterator("/tmp", failed))
        if (std::find(kept.begin(), kept.end(), entry.path()) == kept.end()) _exit(6);
      if (squatted == "folder" && (::lstat(own.c_str(), &info) != 0 || info.st_uid != kOtherUser)) _exit(7);
      _exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label << ": " << status;
  }
}

// Root ignoring the caller's runtime folder ("sudo -E") still finds the caller's Wayland display,
// named relative to that folder, and leaves the folder as it was.
TEST(RootRuntimeFolder, TheCallersWaylandDisplayIsStillFoundWhenItsFolderIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TemporaryFolder folder;
  MakeFolder(folder.file("caller"), kCaller, 0700);
  const std::string caller = folder.file("caller");
  const int status = RunInChild([&caller] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(10);
    if (!MountFolderOfItsOwn("/run/Mirendale", "mode=0700")) _exit(11);
    ::setenv("XDG_RUNTIME_DIR", caller.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    std::string error;
    if (!NameRuntimeFolder(error)) _exit(2);
    if (std::string(std::getenv("XDG_RUNTIME_DIR")) != "/run/Mirendale" || RuntimeFolder() != "/run/Mirendale")
      _exit(3);
    if (std::string(std::getenv("WAYLAND_DISPLAY")) != caller + "/wayland-0") _exit(4);
    std::error_code failed;
    _exit(std::filesystem::is_empty(caller, failed) && !failed ? 0 : 5);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
