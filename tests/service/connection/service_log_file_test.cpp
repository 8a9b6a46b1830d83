// The service's log file: its name, its folder, and where the process output goes.
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "MountedVolume.h"
#include "ReadDevices.h"
#include "ScopedEnvironment.h"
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
    runtimeLogs_ = base_ / "runtime" / "Mirendale" / "Logs";
    if (const char* before = ::getenv("MIRENDALE_LOG_DIR")) logDirBefore_ = before;
    ::setenv("MIRENDALE_LOG_DIR", folder_.c_str(), 1);
    environment_.set("XDG_RUNTIME_DIR", (base_ / "runtime").string());
    // A service that has read a disk, unless a test says otherwise: its log goes into the folder.
    foundation::ForgetDevicesRead();
    foundation::NoteDeviceNumberRead(kAnotherDisk);
    SaveOutput();
  }
  void TearDown() override {
    RestoreOutput();
    foundation::ForgetDevicesRead();
    if (logDirBefore_)
      ::setenv("MIRENDALE_LOG_DIR", logDirBefore_->c_str(), 1);
    else
      ::unsetenv("MIRENDALE_LOG_DIR");
    fs::remove_all(base_);
  }
  void SaveOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) saved_[fd] = ::dup(fd);
  }
  // A case that starts again: no log folder, and the output saved anew.
  void StartOver() {
    fs::remove_all(folder_);
    SaveOutput();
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
  std::vector<fs::path> LogFiles() const { return FilesIn(folder_); }
  static std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
  }

  // A device nothing is built on or of.
  static inline const dev_t kAnotherDisk = makedev(7, (1u << 20) - 1);
  ScopedEnvironment environment_;
  fs::path base_;
  fs::path folder_;
  fs::path runtimeLogs_;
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
    StartOver();
  }
  // A later start removes an earlier file that was never written to. The second starts in a later
  // second than the first was named in, however long the first start took.
  const auto first = StartServiceLogFile();
  const time_t start = ::time(nullptr);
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
  // Two starts right after a second has turned; tried again while a busy machine parts them into
  // two seconds.
  for (int attempt = 1;; ++attempt) {
    const time_t start = ::time(nullptr);
    while (::time(nullptr) == start) ::usleep(1000);
    const time_t turned = ::time(nullptr);
    const auto first = StartServiceLogFile();
    std::printf("first start\n");
    std::fflush(stdout);
    const auto second = StartServiceLogFile();
    std::printf("second start\n");
    RestoreOutput();
    if (::time(nullptr) != turned && attempt < 10) {
      StartOver();
      continue;
    }
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first, second);
    EXPECT_EQ(ReadFile(*second), "second start\n");
    EXPECT_EQ(LogFiles().size(), 1u);
    return;
  }
}

// Each application has a service of its own: two of them may start in the same second, and
// neither may take the other's log away.
TEST_F(LogFolderFixture, TwoServicesStartedInOneSecondKeepTwoLogs) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> services;
  for (const char* line : {"first service\n", "second service\n"}) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(go[1]);
      char byte = 0;
      if (::read(go[0], &byte, 1) != 0) ::_exit(2);
      if (!StartServiceLogFile()) ::_exit(3);
      std::fputs(line, stdout);
      std::fflush(stdout);
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    services.push_back(child);
  }
  ::close(go[0]);
  // Both start right after a second has turned: in the same second.
  const time_t start = ::time(nullptr);
  while (::time(nullptr) == start) ::usleep(1000);
  ::close(go[1]);
  for (const pid_t service : services) {
    int status = 0;
    ASSERT_EQ(::waitpid(service, &status, 0), service);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<std::string> texts;
  for (const fs::path& file : LogFiles()) texts.push_back(ReadFile(file));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"first service\n", "second service\n"}));
}

// A service that has read no disk cannot know which one is about to be recovered: its log stays in
// the runtime folder until its first read, which places it in the log folder with what it held.
TEST_F(LogFolderFixture, BeforeItsFirstReadTheServiceHoldsItsLogInTheRuntimeFolder) {
  foundation::ForgetDevicesRead();
  const auto held = StartServiceLogFile();
  std::printf("before the read\n");
  std::fflush(stdout);
  const bool heldThere = held && fs::path(*held).parent_path() == runtimeLogs_ && !fs::exists(folder_);
  foundation::NoteDeviceNumberRead(kAnotherDisk);
  std::printf("after the read\n");
  std::fflush(stdout);
  RestoreOutput();
  EXPECT_TRUE(heldThere) << held.value_or("no file");
  EXPECT_TRUE(FilesIn(runtimeLogs_).empty());
  const auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("XPC-", 0), 0u) << files[0];
  EXPECT_EQ(ReadFile(files[0]), "before the read\nafter the read\n");
}

// FAT and exFAT refuse ':' in a name: there the service's log is named as the application's are.
TEST_F(LogFolderFixture, AFolderThatRefusesColonsGetsALogNamedWithoutThem) {
  MountedVolume volume(MountedVolume::Kind::ExfatFuse);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  ::setenv("MIRENDALE_LOG_DIR", volume.Path().c_str(), 1);
  const auto path = StartServiceLogFile();
  std::printf("a line\n");
  RestoreOutput();
  ASSERT_TRUE(path.has_value());
  const std::string name = fs::path(*path).filename().string();
  EXPECT_EQ(name.find(':'), std::string::npos) << name;
  EXPECT_EQ(name.rfind("XPC-", 0), 0u) << name;
  EXPECT_EQ(ReadFile(*path), "a line\n");
  EndServiceLogFile();
}

}  // namespace
