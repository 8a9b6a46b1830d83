#include <gtest/gtest.h>

#include <filesystem>

// The build tree is laid out like an installed product.
TEST(BuildLayout, ExecutablesSitWhereTheProductExpectsThem) {
  const std::filesystem::path build = MIRENDALE_BUILD_DIR;
  EXPECT_TRUE(std::filesystem::exists(build / "bin" / "MirendaleRecovery"));
  EXPECT_TRUE(std::filesystem::exists(build / "libexec" / "MirendaleDiskScan"));
  EXPECT_TRUE(std::filesystem::is_directory(build / "share" / "mirendale"));
}
