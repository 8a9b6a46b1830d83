#include "XPCRuntime.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace {

struct FolderCase {
  const char* name;
  mode_t mode;
  bool accepted;
};

class XPCRuntimeFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(XPCRuntimeFolder, IsUsedOnlyWhenPrivate) {
  TemporaryRuntime runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), GetParam().mode), 0);
  std::string error;
  std::string folder = xpcRuntimeDirectory(error);
  EXPECT_EQ(!folder.empty(), GetParam().accepted) << error;
  EXPECT_EQ(error.empty(), GetParam().accepted);
}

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
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(XPCRuntime, FileInPlaceOfTheFolderIsRefused) {
  TemporaryRuntime runtime;
  std::string file = runtime.path() + "/file";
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

TEST(XPCRuntime, ExecutableIsNamedByTheLastComponent) {
  ::setenv("MIRENDALE_LIBEXEC_DIR", "/opt/x/libexec", 1);
  EXPECT_EQ(xpcServiceExecutable("qorv.com.MirendaleDiskScan"), "/opt/x/libexec/MirendaleDiskScan");
  EXPECT_EQ(xpcServiceExecutable("Plain"), "/opt/x/libexec/Plain");
  EXPECT_EQ(xpcServiceExecutable("a/b.c"), "");
  EXPECT_EQ(xpcServiceExecutable("trailing."), "");
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
  EXPECT_EQ(xpcServiceExecutable("qorv.com.MirendaleDiskScan").substr(0, 1), "/");
}

}  // namespace
