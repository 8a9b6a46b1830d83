#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
};

class RuntimeFolderOf : public testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeFolderOf, IsTheNamedFolderOrTheUsersOwnInMemory) {
  EXPECT_EQ(RuntimeFolderFor(GetParam().variable, GetParam().user), GetParam().folder) << GetParam().label;
}

// A user no login session keeps a folder for in /run/user.
constexpr uid_t kSessionless = 3999999;

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolderOf,
    testing::Values(RuntimeCase{"named", "/run/user/1000", 1000, "/run/user/1000/Mirendale"},
                    RuntimeCase{"root, none named", "", 0, "/run/Mirendale"},
                    RuntimeCase{"root, not absolute", "run", 0, "/run/Mirendale"},
                    RuntimeCase{"root, named by the application", "/run/Mirendale", 0, "/run/Mirendale"},
                    RuntimeCase{"root, named by the session", "/run/user/0", 0, "/run/user/0/Mirendale"},
                    RuntimeCase{"no session folder", "", kSessionless, "/dev/shm/Mirendale-3999999"},
                    RuntimeCase{"no session folder, named by the application", "/dev/shm/Mirendale-3999999",
                                kSessionless, "/dev/shm/Mirendale-3999999"}));

// Without a runtime folder named, the process names its own, private; the folder stays the same
// before and after, for the process and for the programs it starts.
TEST(RuntimeFolderName, AStartWithoutOneNamesTheUsersOwn) {
  const int status = RunInChild([] {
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

}  // namespace
