#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "AbruptEndSteps.h"
#include "AppDelegate.h"
#include "LogFile.h"
#include "LogOffReadDevices.h"
#include "MountedVolume.h"
#include "NSTools.h"
#include "NSVirtualDiskManage.h"
#include "ProcessExit.h"
#include "ReadDevices.h"
#include "ShellTestSupport.h"

namespace {

struct FakeUserAction : UserActionAnalysisInterface {
  explicit FakeUserAction(std::function<void(uint32_t)> onEvent) : m_OnEvent(std::move(onEvent)) {}
  void EventAction(uint32_t event) override { m_OnEvent(event); }
  void ErrorAction(const std::string&, bool) override {}
  std::function<void(uint32_t)> m_OnEvent;
};

struct FakeHomeWindow : NSHomeWindowControllerInterface {
  void showWindow() override {}
  QWidget* window() override { return nullptr; }
  void QuitApp() override { ++quitRequests; }
  void QuitWithoutAsking() override {}
  void UpdateLanguage() override {}
  int quitRequests = 0;
};

time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return mktime(&parts);
}

}  // namespace

TEST(LogFile, NamedWithTheCalendarYear) {
  // 30 December 2024 lies in week 1 of 2025; 1 January 2021 in week 53 of 2020.
  EXPECT_EQ(LogFileName(LocalMoment(2024, 12, 30, 8, 0, 1)), "2024-12-30 08:00:01.log");
  EXPECT_EQ(LogFileName(LocalMoment(2021, 1, 1, 23, 59, 59)), "2021-01-01 23:59:59.log");
  EXPECT_EQ(LogFileName(LocalMoment(2024, 3, 5, 14, 7, 9)), "2024-03-05 14:07:09.log");
}

TEST(LogFile, SecondStartInTheSameSecondKeepsTheFirstLog) {
  TemporaryFolder logs;
  const time_t moment = LocalMoment(2024, 3, 5, 14, 7, 9);
  std::string first;
  std::string second;
  const int firstFd = CreateLogFile(logs.path(), moment, first);
  ASSERT_GE(firstFd, 0);
  ASSERT_EQ(write(firstFd, "first run\n", 10), 10);
  close(firstFd);
  const int secondFd = CreateLogFile(logs.path(), moment, second);
  ASSERT_GE(secondFd, 0);
  close(secondFd);
  EXPECT_EQ(first, logs.file("2024-03-05 14:07:09.log"));
  EXPECT_EQ(second, logs.file("2024-03-05 14:07:09-2.log"));
  EXPECT_EQ(ReadText(first), "first run\n");
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a log carries what the user's files held: its owner's alone";
  EXPECT_EQ(CreateLogFile(logs.file("missing"), moment, second), -1);
}

// FAT and exFAT refuse ':' in a name: there the log is still made, named without it.
TEST(LogFile, AFileSystemThatRefusesColonsGetsALogNamedWithoutThem) {
  for (const auto kind : {MountedVolume::Kind::ExfatFuse, MountedVolume::Kind::Fusefat}) {
    MountedVolume volume(kind);
    if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
    const time_t moment = LocalMoment(2024, 3, 5, 14, 7, 9);
    std::string first;
    std::string second;
    const int firstFd = CreateLogFile(volume.Path(), moment, first);
    ASSERT_GE(firstFd, 0) << static_cast<int>(kind);
    close(firstFd);
    const int secondFd = CreateLogFile(volume.Path(), moment, second);
    ASSERT_GE(secondFd, 0);
    close(secondFd);
    EXPECT_EQ(first, volume.Path() + "/2024-03-05 14-07-09.log");
    EXPECT_EQ(second, volume.Path() + "/2024-03-05 14-07-09-2.log");
  }
}

TEST(ExitPath, StepsRunInOrderAndBufferedOutputIsFlushed) {
  TemporaryFolder folder;
  const std::string output = folder.file("output");
  const int status = RunInChild([&] {
    freopen(output.c_str(), "w", stdout);
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    auto step = [](const char* name) { return [name] { printf("%s\n", name); }; };
    ExitSteps steps;
    steps.deleteVirtualDisk = step("virtual disk");
    steps.deletePreviewPath = step("preview path");
    steps.eventAction = step("event");
    steps.deletePreviewCachePath = step("preview cache");
    steps.releaseSleepAssertion = step("sleep");
    printf("buffered line without a flush\n");
    RunExitSteps(steps);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(output), "buffered line without a flush\nvirtual disk\npreview path\nevent\npreview cache\nsleep\n");
}

// A step held by a target that stopped answering (a folder's removal on a hung disk) does not
// keep an insisted end back: the end comes within seconds, not when the disk answers.
TEST(AbruptEnd, AStepThatNeverReturnsDoesNotKeepTheEndBack) {
  const int status = RunInChild([] {
    ::alarm(30);  // a child that waits for the step ends by this, failing the test
    AddAbruptEndStep([] {
      for (;;) ::pause();
    });
    const auto began = std::chrono::steady_clock::now();
    RunAbruptEndSteps();
    _exit(std::chrono::steady_clock::now() - began < std::chrono::seconds(8) ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the end waited for the step";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ExitPath, ToolsExitCleansUpInOrderWithStatusZero) {
  TemporaryFolder folder;
  ScopedEnvironment environment;
  UsePrivateFolders(environment, folder);
  const std::string report = folder.file("report");
  const std::string hidden = folder.file("runtime/Mirendale/.DiskSovren");
  const std::string preview = folder.file("cache/Mirendale/.Preview");
  WriteText(hidden + "/scratch", "x");
  WriteText(preview + "/thumb.png", "x");
  // A runtime folder as a session makes it: private (root takes no other).
  ::chmod(folder.file("runtime").c_str(), 0700);
  const int status = RunInChild([&] {
    ShellServices::shared().userActionAnalysis = std::make_shared<FakeUserAction>([&](uint32_t event) {
      // The RAM-disk folder is gone and the preview cache still there when the event goes out.
      WriteText(report, "event " + std::to_string(event) + " hidden=" + std::to_string(Exists(hidden)) +
                            " preview=" + std::to_string(Exists(preview)));
    });
    NSTools::shareInstance().Exit();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(report), "event 1 hidden=0 preview=1");
  EXPECT_FALSE(Exists(preview));
}

TEST(ExitPath, NothingToRemoveStillEndsWithStatusZero) {
  TemporaryFolder folder;
  ScopedEnvironment environment;
  UsePrivateFolders(environment, folder);
  const int status = RunInChild([] { NSTools::shareInstance().Exit(); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(QuitPath, WithoutMainWindowUnloadsAndEnds) {
  TemporaryFolder folder;
  ScopedEnvironment environment;
  UsePrivateFolders(environment, folder);
  const std::string marker = folder.file("unloaded");
  const int status = RunInChild([&] {
    ShellServices::shared().unloadKext = [&] { WriteText(marker, "unloaded"); };
    AppDelegate delegate;
    delegate.OutAppEvent();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Exists(marker));
}

TEST(QuitPath, WithMainWindowTheWindowAsks) {
  AppDelegate delegate;
  auto home = std::make_shared<FakeHomeWindow>();
  delegate.HomeWindow = home;
  delegate.OutAppEvent();
  EXPECT_EQ(home->quitRequests, 1);
}

namespace {

// The files of those folders that exist.
std::vector<std::string> LogFilesIn(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  }
  return files;
}

// Each test's own folders; the log is made by a child of its own, as it takes over the output.
class LogRedirection : public testing::Test {
 protected:
  void SetUp() override { UsePrivateFolders(environment, folder); }
  TemporaryFolder folder;
  ScopedEnvironment environment;
  const std::string logs = folder.file("logs");
  const std::string runtimeLogs = folder.file("runtime/Mirendale/Logs");
};

}  // namespace

// A start that reads no disk cannot know which disk the user is about to recover: its log stays
// in the runtime folder, which is what "Open Logs" shows.
TEST_F(LogRedirection, AStartThatReadsNoDiskKeepsItsLogInTheRuntimeFolder) {
  const int status = RunInChild([&] {
    NSTools& tools = NSTools::shareInstance();
    tools.SetLogFilePath();
    fprintf(stderr, "line on standard error\n");
    printf("line on standard output\n");
    tools.CheckSIP();
    if (tools.LogFolderToOpen() != runtimeLogs) _exit(3);
    tools.Exit();
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Exists(logs));
  const std::vector<std::string> files = LogFilesIn({runtimeLogs});
  ASSERT_EQ(files.size(), 1u);
  const std::string log = ReadText(files[0]);
  EXPECT_NE(log.find("line on standard error\n"), std::string::npos);
  EXPECT_NE(log.find("line on standard output\n"), std::string::npos);
  // The probe's line reaches the log too (what the probe answers is its own test's business).
  EXPECT_NE(log.find("【日志】[SIP"), std::string::npos);
}

TEST_F(LogRedirection, TheFirstReadOfADiskWritesTheHeldLogAtOnce) {
  const int status = RunInChild([&] {
    NSTools& tools = NSTools::shareInstance();
    tools.SetLogFilePath();
    printf("before the read\n");
    if (tools.LogFile()) _exit(3);
    // Whether the log folder may lie on this device depends on the file system of the test
    // folder; either way the log is written now, with what came before.
    foundation::NoteDeviceNumberRead(makedev(7, 251));
    if (!tools.LogFile()) _exit(4);
    printf("after the read\n");
    fflush(stdout);
    const std::string log = ReadText(*tools.LogFile());
    const size_t before = log.find("before the read\n");
    const size_t after = log.find("after the read\n");
    // Ends without exit handlers: the read, not the end, wrote the log.
    _exit(before != std::string::npos && after != std::string::npos && before < after ? 0 : 5);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(LogFilesIn({logs, runtimeLogs}).size(), 1u);
}

// Where no log file can be made at the first read, the held log stays where it is and the output
// goes on into it: nothing is copied back into the output the process started with.
TEST_F(LogRedirection, AMissingLogFolderLeavesTheHeldLogWhereItIs) {
  WriteText(folder.file("blocker"), "a file where the folder should go");
  environment.set("MIRENDALE_LOG_DIR", folder.file("blocker/logs"));
  const std::string output = folder.file("output");
  const int status = RunInChild([&] {
    const int started = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(started, STDERR_FILENO);
    NSTools& tools = NSTools::shareInstance();
    tools.SetLogFilePath();
    fprintf(stderr, "held line\n");
    foundation::NoteDeviceNumberRead(makedev(7, 251));
    fprintf(stderr, "later line\n");
    _exit(tools.LogFile() ? 1 : (tools.LogFolderToOpen() == runtimeLogs ? 0 : 2));
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(output), "");
  const std::vector<std::string> files = LogFilesIn({runtimeLogs});
  ASSERT_EQ(files.size(), 1u);
  const std::string log = ReadText(files[0]);
  EXPECT_NE(log.find("held line\nThe log stays here: no log file could be made for " + folder.file("blocker/logs") +
                     ".\nlater line\n"),
            std::string::npos)
      << log;
}

class RamDiskCleanup : public ::testing::Test {
 protected:
  NSVirtualDiskManage Manager(bool mounted, bool unmountWorks) {
    MountOperations mounts;
    mounts.isMountPoint = [this, mounted](const std::string& path) {
      return mounted && path == m_Folder.file(".DiskSovren") && !m_Unmounted;
    };
    mounts.unmount = [this, unmountWorks](const std::string& path) {
      m_UnmountCalls.push_back(path);
      m_Unmounted = unmountWorks;
      return unmountWorks;
    };
    return NSVirtualDiskManage(m_Folder.path(), mounts);
  }

  TemporaryFolder m_Folder;
  bool m_Unmounted = false;
  std::vector<std::string> m_UnmountCalls;
};

TEST_F(RamDiskCleanup, LeftOverFolderIsRemoved) {
  WriteText(m_Folder.file(".DiskSovren/file"), "x");
  auto manager = Manager(false, false);
  EXPECT_TRUE(manager.isDisk());
  manager.DeleteVirtualDisk();
  EXPECT_FALSE(Exists(m_Folder.file(".DiskSovren")));
  EXPECT_TRUE(m_UnmountCalls.empty());
}

TEST_F(RamDiskCleanup, MountedVolumeIsUnmountedThenRemoved) {
  WriteText(m_Folder.file(".DiskSovren/file"), "x");
  auto manager = Manager(true, true);
  manager.DeleteVirtualDisk();
  EXPECT_EQ(m_UnmountCalls, std::vector<std::string>{m_Folder.file(".DiskSovren")});
  EXPECT_FALSE(Exists(m_Folder.file(".DiskSovren")));
}

TEST_F(RamDiskCleanup, VolumeThatStaysMountedKeepsItsContents) {
  WriteText(m_Folder.file(".DiskSovren/file"), "x");
  auto manager = Manager(true, false);
  manager.DeleteVirtualDisk();
  manager.DeletePreviewPath();
  EXPECT_EQ(ReadText(m_Folder.file(".DiskSovren/file")), "x");
  EXPECT_FALSE(manager.isDiskPreViewPath());
}

TEST_F(RamDiskCleanup, NothingThereReportsNothing) {
  auto manager = Manager(false, false);
  EXPECT_FALSE(manager.isDisk());
  manager.DeleteVirtualDisk();
  manager.DeletePreviewPath();
  EXPECT_TRUE(m_UnmountCalls.empty());
  manager.CreatePreviewPath();
  EXPECT_TRUE(manager.isDiskPreViewPath());
  EXPECT_EQ(manager.nVirtualDiskSize(), 1000);
  manager.DeletePreviewPath();
  EXPECT_FALSE(Exists(manager.PathDirForName()));
}
