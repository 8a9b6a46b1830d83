/*
 * Checks which folder the XPC runtime accepts for its socket and how a service name becomes the
 * path of an executable. The folder cases change a temporary folder or the environment, then call
 * xpcRuntimeDirectory, which answers a refusal with an empty string. They share the process's
 * environment, so variables are set before the call that reads them. The case that needs mounts of
 * its own runs in a child.
 */
#include "XPCRuntime.h"
#include "XPCServiceLauncher.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "FolderOfItsOwn.h"
#include "RunInChild.h"
#include "RuntimeFolder.h"

namespace {

struct FolderCase {
  const char* name;
  mode_t mode;
  bool accepted;
};

class XPCRuntimeFolder : public testing::TestWithParam<FolderCase> {};

// The mode is set by chmod after the folder exists, so the umask cannot alter it. The error must
// be filled exactly when the folder is refused.
TEST_P(XPCRuntimeFolder, IsUsedOnlyWhenPrivate) {
  TemporaryRuntime runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), GetParam().mode), 0);
  std::string error;
  std::string folder = xpcRuntimeDirectory(error);
  EXPECT_EQ(!folder.empty(), GetParam().accepted) << error;
  EXPECT_EQ(error.empty(), GetParam().accepted);
}

// One stray bit is enough to refuse: 0701 lets others only enter, not list. The names become part
// of the test names.
INSTANTIATE_TEST_SUITE_P(Modes, XPCRuntimeFolder,
                         testing::Values(FolderCase{"Private", 0700, true}, FolderCase{"GroupReadable", 0750, false},
                                         FolderCase{"OthersCanEnter", 0701, false}),
                         [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(XPCRuntime, MissingFolderIsCreatedPrivate) {
  TemporaryRuntime runtime;
  std::string inner = runtime.path() + "/inner";
  ::setenv("MIRENDALE_RUNTIME_DIR", inner.c_str(), 1);
  std::string error;
  EXPECT_EQ(xpcRuntimeDirectory(error), inner);
  struct stat info{};
  ASSERT_EQ(::stat(inner.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A connection still being made after its test removed the scratch its folder was named in must
// not make that scratch again (it would outlive the test).
TEST(XPCRuntime, FolderWhoseParentIsGoneIsNotMadeAgain) {
  TemporaryRuntime runtime;
  // This level is never made, so the runtime folder asked for below it has no parent.
  const std::string gone = runtime.path() + "/scratch";
  ::setenv("MIRENDALE_RUNTIME_DIR", (gone + "/runtime").c_str(), 1);
  std::string error;
  EXPECT_TRUE(xpcRuntimeDirectory(error).empty());
  EXPECT_FALSE(error.empty());
  EXPECT_NE(::access(gone.c_str(), F_OK), 0);
  const XPCServiceConnection made = connectToXPCService("qorv.com.NoSuchService");
  EXPECT_FALSE(made.socket);
  EXPECT_NE(::access(gone.c_str(), F_OK), 0);
}

TEST(XPCRuntime, FileInPlaceOfTheFolderIsRefused) {
  TemporaryRuntime runtime;
  std::string file = runtime.path() + "/file";
  // The unnamed stream closes at the end of this statement, so the file is on disk before the
  // lookup.
  std::ofstream(file) << "x";
  ::setenv("MIRENDALE_RUNTIME_DIR", file.c_str(), 1);
  std::string error;
  EXPECT_TRUE(xpcRuntimeDirectory(error).empty());
}

TEST(XPCRuntime, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  TemporaryRuntime runtime;
  ASSERT_EQ(::chown(runtime.path().c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_TRUE(xpcRuntimeDirectory(error).empty());
}

// The socket and its lock go where the process's own files go while a device is read, never to a
// folder of their own under /tmp; a service started with the same environment finds them there.
TEST(XPCRuntime, SocketFolderIsTheRuntimeFolderOfOwnFiles) {
  TemporaryRuntime runtime;
  ::unsetenv("MIRENDALE_RUNTIME_DIR");
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  std::string error;
  // XDG_RUNTIME_DIR names a parent, so a subfolder is appended; MIRENDALE_RUNTIME_DIR names the
  // folder itself.
  EXPECT_EQ(xpcRuntimeDirectory(error), runtime.path() + "/Mirendale") << error;
  EXPECT_EQ(xpcRuntimeDirectory(error), foundation::RuntimeFolder());
  EXPECT_EQ(xpcRuntimeDirectory(error, XPCEnvironment{{"XDG_RUNTIME_DIR=" + runtime.path()}}),
            runtime.path() + "/Mirendale");
  ::unsetenv("XDG_RUNTIME_DIR");
  // Without one named, root's is /run/Mirendale: made in a /run of the child's own, never the
  // machine's.
  const int status = RunInChild([] {
    // The order matters: a new mount namespace first, then private propagation, so that the mount
    // made last cannot spread back to the machine. Exit code 10 means this setup failed, 2 a
    // folder under /tmp, 3 that the two lookups disagree.
    if (::geteuid() == 0 &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         !MountFolderParentOfItsOwn("/run/Mirendale")))
      ::_exit(10);
    const std::string own = foundation::RuntimeFolder();
    if (own.rfind("/tmp/", 0) == 0) ::_exit(2);
    std::string failure;
    ::_exit(xpcRuntimeDirectory(failure, XPCEnvironment{}) == own ? 0 : 3);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(XPCRuntime, ExecutableIsNamedByTheLastComponent) {
  ::setenv("MIRENDALE_LIBEXEC_DIR", "/opt/x/libexec", 1);
  EXPECT_EQ(xpcServiceExecutable("qorv.com.MirendaleDiskScan"), "/opt/x/libexec/MirendaleDiskScan");
  EXPECT_EQ(xpcServiceExecutable("Plain"), "/opt/x/libexec/Plain");
  // The last component, c, has no slash: the whole name is checked.
  EXPECT_EQ(xpcServiceExecutable("a/b.c"), "");
  EXPECT_EQ(xpcServiceExecutable("trailing."), "");
  // An instance's name: the same executable.
  EXPECT_EQ(xpcServiceExecutable("qorv.com.MirendaleDiskScan@4242"), "/opt/x/libexec/MirendaleDiskScan");
  EXPECT_EQ(xpcServiceExecutable(xpcOwnServiceName("a.B")), "/opt/x/libexec/B");
  // In turn: an empty instance, a dot in it, a second @, no executable name (twice), and a slash
  // in the instance.
  for (const char* refused : {"a.B@", "a.B@1.2", "a.B@1@2", "@1", "a.@1", "a.B@x/y"})
    EXPECT_EQ(xpcServiceExecutable(refused), "") << refused;
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
  // With no folder named, only an absolute path is required; substr(0, 1) of an empty result fails
  // the comparison without throwing.
  EXPECT_EQ(xpcServiceExecutable("qorv.com.MirendaleDiskScan").substr(0, 1), "/");
}

}  // namespace
