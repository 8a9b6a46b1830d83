// The service's log file: its name, its folder, and where the process output goes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ServiceLogFile.h"
#include "SovrenDiskScan.h"
#include "TestScanners.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps this process's standard streams and a temporary log folder; puts both back afterwards.
class LogFolderFixture : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirendale-log-XXXXXX";
    base_ = ::mkdtemp(pattern);
    folder_ = base_ / "nested" / "Logs";
    if (const char* before = ::getenv("MIRENDALE_LOG_DIR")) logDirBefore_ = before;
    ::setenv("MIRENDALE_LOG_DIR", folder_.c_str(), 1);
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) saved_[fd] = ::dup(fd);
  }
  void TearDown() override {
    RestoreOutput();
    if (logDirBefore_)
      ::setenv("MIRENDALE_LOG_DIR", logDirBefore_->c_str(), 1);
    else
      ::unsetenv("MIRENDALE_LOG_DIR");
    fs::remove_all(base_);
  }
  // Before any check: a failing check prints to standard output.
  void RestoreOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) {
      if (saved_[fd] < 0) continue;
      ::dup2(saved_[fd], fd);
      ::close(saved_[fd]);
      saved_[fd] = -1;
    }
  }
  std::vector<fs::path> LogFiles() const {
    std::vector<fs::path> files;
    if (!fs::exists(folder_)) return files;
    for (const auto& entry : fs::directory_iterator(folder_)) files.push_back(entry.path());
    return files;
  }

  fs::path base_;
  fs::path folder_;
  std::optional<std::string> logDirBefore_;
  int saved_[3] = {-1, -1, -1};
};

TEST(ServiceLogFileName, UsesTheCalendarYearOfTheLocalTime) {
  const char* zone = std::getenv("TZ");
  const std::string savedZone = zone ? zone : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2024-12-30 falls in week 1 of the week-based year 2025.
  EXPECT_EQ(ServiceLogFilePath("/logs", 1735560000), "/logs/XPC-2024-12-30 12:00:00.log");
  EXPECT_EQ(ServiceLogFilePath("/logs", 1704067199), "/logs/XPC-2023-12-31 23:59:59.log");
  if (zone) {
    ::setenv("TZ", savedZone.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(LogFolderFixture, WithoutSaveLogNothingChanges) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  object->XPCTypeName("数据扫描服务", false);
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(LogFolderFixture, SaveLogMakesTheFolderAndSendsOutputIntoTheFile) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  const time_t before = ::time(nullptr);
  object->XPCTypeName("数据恢复服务", true);
  std::printf("to the log\n");
  std::fflush(stdout);
  std::fprintf(stderr, "errors too\n");
  char input[1];
  const ssize_t readBytes = ::read(STDIN_FILENO, input, sizeof input);
  RestoreOutput();

  const auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(name == fs::path(ServiceLogFilePath(folder_, before)).filename().string() ||
              name == fs::path(ServiceLogFilePath(folder_, before + 1)).filename().string())
      << name;
  EXPECT_EQ(ReadFile(files[0]), "to the log\nerrors too\n");
  EXPECT_EQ(readBytes, 0);  // standard input reads /dev/null
}

TEST_F(LogFolderFixture, AStartWithoutALogLineLeavesNoFileBehind) {
  for (const bool written : {false, true}) {
    const auto path = StartServiceLogFile();
    ASSERT_TRUE(path.has_value());
    if (written) {
      std::printf("a line\n");
      std::fflush(stdout);
    }
    EndServiceLogFile();
    RestoreOutput();
    EXPECT_EQ(fs::exists(*path), written);
    fs::remove_all(folder_);
    for (int fd = 0; fd < 3; ++fd) saved_[fd] = ::dup(fd);
  }
  // A later start removes an earlier file that was never written to.
  const time_t start = ::time(nullptr);
  const auto first = StartServiceLogFile();
  while (::time(nullptr) == start) ::usleep(1000);
  const auto second = StartServiceLogFile();
  std::printf("second start\n");
  RestoreOutput();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first, second);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ(ReadFile(*second), "second start\n");
}

TEST_F(LogFolderFixture, ASecondStartInTheSameSecondBeginsTheFileAnew) {
  // Two starts right after a second has turned fall in the same second.
  const time_t start = ::time(nullptr);
  while (::time(nullptr) == start) ::usleep(1000);
  const auto first = StartServiceLogFile();
  std::printf("first start\n");
  std::fflush(stdout);
  const auto second = StartServiceLogFile();
  std::printf("second start\n");
  RestoreOutput();
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first, second);
  EXPECT_EQ(ReadFile(*second), "second start\n");
  EXPECT_EQ(LogFiles().size(), 1u);
}

}  // namespace
