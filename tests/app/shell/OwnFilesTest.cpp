#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>
#include <fcntl.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <filesystem>

#include "AppDelegate.h"
#include "MountedVolume.h"
#include "NSTools.h"
#include "QtSettingsPlace.h"
#include "ReadDevices.h"
#include "ShellTestSupport.h"
#include "StandardPaths.h"
#include "UserDefaults.h"
#include "../../support/ProgramRuntimeFolder.h"

namespace {

// This program's own (its children name theirs).
const ProgramRuntimeFolder kRuntime;

// The application's own folders below one root, for a child that runs the application.
void UseFoldersBelow(const std::string& root, const std::string& config) {
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  ::setenv("MIRENDALE_LOG_DIR", (root + "/logs").c_str(), 1);
  ::setenv("MIRENDALE_RESOURCE_DIR", (std::string(MIRENDALE_FIXTURE_DIR) + "/../../resources/files").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

QApplication& ChildApplication() {
  static int argc = 1;
  static char name[] = "MirendaleRecovery";
  static char* argv[] = {name, nullptr};
  auto* application = new QApplication(argc, argv);
  QApplication::setApplicationName("MirendaleRecovery");
  return *application;
}

// How a start of the application runs in a child.
struct Start {
  std::string readDevice;     // read in between, as a scan would
  dev_t readNumber = 0;       // the same by device number
  std::string opensLogsIn;    // "Open Logs" is asked for before the end and must show this folder
  std::string output;         // standard output and error go into this file from the start
  std::string runtime;        // the runtime folder, when not below the root
  std::string resources;      // the resources, when not the shipped ones
  bool ordinaryUser = false;  // runs as an unprivileged user (see BecomeOrdinaryUser)
  bool mayHandOver = false;   // else it runs as if the launcher started it, also when not root
  std::vector<std::pair<std::string, std::string>> environment;
  int signal = 0;  // ends the run in place of Quit
};

// The application's start sequence and its quit (which ends the process), in a child, with all
// its own folders below `root` (the runtime folder too, unless given).
int StartAndQuit(const std::string& root, const Start& start = {}) {
  return RunInChild([&] {
    UseFoldersBelow(root, root + "/config");
    if (!start.runtime.empty()) ::setenv("XDG_RUNTIME_DIR", start.runtime.c_str(), 1);
    if (!start.resources.empty()) ::setenv("MIRENDALE_RESOURCE_DIR", start.resources.c_str(), 1);
    if (!start.mayHandOver) ::setenv("MIRENDALE_HANDED_OVER", "1", 1);
    for (const auto& [name, value] : start.environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (start.ordinaryUser && !BecomeOrdinaryUser()) _exit(6);
    if (!start.output.empty()) {
      const int output = ::open(start.output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (output < 0) _exit(8);
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
    }
    // Crash capture is set up only off a terminal, as in a desktop start.
    if (::isatty(STDOUT_FILENO)) ::dup2(::open("/dev/null", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
    QApplication& application = ChildApplication();
    KeepQtSettingsWithOurs();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching("3.0.0");
    if (!start.readDevice.empty()) QTimer::singleShot(200, [&start] { foundation::NoteDeviceRead(start.readDevice); });
    if (start.readNumber != 0)
      QTimer::singleShot(200, [&start] { foundation::NoteDeviceNumberRead(start.readNumber); });
    QTimer::singleShot(500, [&delegate, &start] {
      if (!start.opensLogsIn.empty() && NSTools::shareInstance().LogFolderToOpen() != start.opensLogsIn) _exit(7);
      if (start.signal != 0)
        ::kill(::getpid(), start.signal);
      else
        delegate.OutAppEvent();
    });
    application.exec();
    _exit(5);
  });
}

// The shipped resources with a launcher that only notes how it was started, in `folder`.
void ResourcesWithNotingLauncher(const std::string& folder) {
  const std::filesystem::path shipped = std::string(MIRENDALE_FIXTURE_DIR) + "/../../resources/files";
  std::filesystem::create_directories(folder + "/RootLauncher");
  for (const auto& entry : std::filesystem::directory_iterator(shipped))
    if (entry.path().filename() != "RootLauncher")
      std::filesystem::create_symlink(std::filesystem::canonical(entry.path()),
                                      folder + "/" + entry.path().filename().string());
  std::filesystem::copy_file(shipped / "RootLauncher/Info.plist", folder + "/RootLauncher/Info.plist");
  const std::string launcher = folder + "/RootLauncher/MirendaleRootLauncher";
  WriteText(launcher,
            "#!/bin/sh\necho \"$MIRENDALE_HANDED_OVER $MIRENDALE_HELD_LOG\" > \"$(dirname \"$0\")/../../launched\"\n");
  ::chmod(launcher.c_str(), 0755);
}

}  // namespace

// A start and a quit in which nothing changed write no settings file, no crash folder, nothing
// in the config, cache and state folders of a user who ran the application before (the log is a
// new file in its own folder each start), whoever runs it. A start that hands over to the
// launcher writes no log there either: its log stays held in the runtime folder for the next run.
TEST(OwnFiles, AStartAndQuitWithNothingChangedWritesNothing) {
  const struct {
    const char* who;
    bool ordinaryUser, handsOver;
  } cases[] = {
      {"the suite's user", false, false},
      {"an ordinary user the launcher started", true, false},
      {"an ordinary user whose start hands over to the launcher", true, true},
  };
  for (const auto& c : cases) {
    TemporaryFolder root;
    foundation::NSUserDefaults(root.file("config/Mirendale/shell_own_files_test.plist")).setString("AppLanguage", "en");
    Start start;
    start.ordinaryUser = c.ordinaryUser;
    if (c.handsOver) {
      start.mayHandOver = true;
      start.resources = root.file("resources");
      ResourcesWithNotingLauncher(start.resources);
    } else if (c.ordinaryUser) {
      start.environment = {{"MIRENDALE_UNPRIVILEGED", "1"}};
    }
    if (c.ordinaryUser) HandToOrdinaryUser(root.path());
    std::vector<std::string> kept = {root.file("config"), root.file("cache"), root.file("state")};
    if (c.handsOver) kept.push_back(root.file("logs"));
    const MountedVolume::Listing before = MountedVolume::ListBelow(kept);
    const int status = StartAndQuit(root.path(), start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.who << ": " << status;
    EXPECT_EQ(MountedVolume::ListBelow(kept), before) << c.who;
    EXPECT_FALSE(std::filesystem::exists(root.file("cache/Mirendale/CrashReporter"))) << c.who;
    if (!c.handsOver) continue;
    std::string launched;
    for (int i = 0; i < 200 && (launched = ReadText(root.file("launched"))).empty(); ++i) ::usleep(25000);
    ASSERT_EQ(launched.rfind("1 " + root.file("runtime/Mirendale/Logs/start-"), 0), 0u) << launched;
    const std::string held = ReadText(launched.substr(2, launched.size() - 3));
    EXPECT_NE(held.find("【日志】Root 运行["), std::string::npos) << held;
  }
}

// A signal that ends the run (a logout, a shutdown, Ctrl+C) ends it like a confirmed Quit: the
// process ends normally and the log held since the start is in the runtime folder, whole.
TEST(OwnFiles, ASignalBeforeAnyReadEndsTheRunLikeQuitWithItsLogInPlace) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TemporaryFolder root;
    Start start;
    start.signal = signal;
    const int status = StartAndQuit(root.path(), start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << ": " << status;
    EXPECT_FALSE(std::filesystem::exists(root.file("logs"))) << signal;
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(root.file("runtime/Mirendale/Logs")))
      logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u) << signal;
    const std::string log = ReadText(logs[0]);
    EXPECT_NE(log.find("【日志】软件版本"), std::string::npos) << log;
    EXPECT_NE(log.find("Quit asked for by a signal"), std::string::npos) << log;
  }
}

// A start after a crash logs the report like every other start line: into the log held since
// the start, nothing into the log folder.
TEST(OwnFiles, AStartAfterACrashLogsTheReportInItsHeldLog) {
  TemporaryFolder root;
  WriteText(root.file("cache/Mirendale/CrashReporter/pending.crashrecord"),
            "MirendaleCrashRecord 1\nTimestamp: 1709647629\nProcess: MirendaleRecovery [42]\nVersion: 3.0.0\n"
            "Signal: SIGSEGV\nCode: SEGV_ACCERR\nAddress: 0xdeadbeef\nBacktrace:\nframe one\n");
  const int status = StartAndQuit(root.path());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(root.file("runtime/Mirendale/Logs")))
    logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = ReadText(logs[0]);
  EXPECT_NE(log.find("Exception Type:        SIGSEGV"), std::string::npos) << log;
  EXPECT_LT(log.find("Exception Type:"), log.find("【日志】软件版本")) << log;
}

// The folder chooser's history (QtProject.conf) goes where the application's settings go: with
// the config folder on a volume being read, into the runtime folder; nothing onto the volume.
TEST(OwnFiles, TheFolderChoosersHistoryStaysOffTheVolumeRead) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  TemporaryFolder root;
  const MountedVolume::Listing before = volume.List();
  const int status = RunInChild([&] {
    UseFoldersBelow(root.path(), volume.Path() + "/config");
    ChildApplication();
    KeepQtSettingsWithOurs();
    foundation::NoteDeviceRead(volume.Device());
    {
      QFileDialog dialog(nullptr, QString(), QString::fromStdString(root.path()));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setFileMode(QFileDialog::Directory);
    }
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(volume.List(), before);
  EXPECT_TRUE(std::filesystem::exists(root.file("runtime/Mirendale/Config/QtProject.conf")));
}

// Root acting for a user keeps no Qt settings: Qt would make its file, and any folder missing on
// the way, by path in that user's config folder, owned by root.
TEST(OwnFiles, RootActingForAUserKeepsNoQtSettingsInThatUsersFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root acts for another user";
  const int status = RunInChild([] {
    ::setenv("PKEXEC_UID", "65534", 1);
    ChildApplication();
    if (!foundation::ActsForAnotherUser()) _exit(3);
    KeepQtSettingsWithOurs();
    const std::string file = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName().toStdString();
    const std::string config = foundation::ConfigFolder();
    _exit(file.rfind(config, 0) == 0 || file.rfind(foundation::DesktopUserHome(), 0) == 0 ? 4 : 0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With every folder of its own on the volume it then reads, a start, the read and a quit leave
// the volume as it was: the log of the start is held until the read and then written off it.
TEST(OwnFiles, AStartThatReadsTheVolumeItsFoldersLieOnLeavesNothingThere) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  TemporaryFolder runtime;
  const std::string root = volume.Path() + "/home";
  ASSERT_TRUE(std::filesystem::create_directories(root + "/config/Mirendale"));
  foundation::NSUserDefaults(root + "/config/Mirendale/shell_own_files_test.plist").setString("AppLanguage", "en");
  const MountedVolume::Listing before = volume.List();
  Start start;
  start.readDevice = volume.Device();
  start.runtime = runtime.path();
  const int status = StartAndQuit(root, start);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(volume.List(), before);
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(runtime.file("Mirendale/Logs")))
    logs.push_back(ReadText(entry.path()));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].rfind("The log goes on here: " + root + "/logs lies on device", 0), 0u) << logs[0];
  EXPECT_NE(logs[0].find("【日志】软件版本"), std::string::npos) << logs[0];
}

namespace {

// The logs in a folder, read; none when it does not exist.
std::vector<std::string> LogsIn(const std::string& folder) {
  std::vector<std::string> logs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) logs.push_back(ReadText(entry.path()));
  return logs;
}

// A device nothing is built on or of: reading it moves nothing of the test's folders.
const dev_t kAnotherDisk = makedev(7, (1u << 20) - 1);

}  // namespace

// With the home, state and log folders on a volume, a run that reads no disk cannot know that the
// volume is the one about to be recovered: a start and quit, a SIGTERM and "Open Logs" leave
// nothing new on it, whoever runs it, and the log is readable in the runtime folder. A run that
// reads another disk places its log in the log folder on the volume, as before.
TEST(OwnFiles, ARunThatReadsNoDiskWritesNothingOntoTheVolumeItsFoldersLieOn) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  const struct {
    const char* how;
    bool ordinaryUser;
    int signal;
    bool opensLogs, readsAnotherDisk;
  } cases[] = {
      {"a start and quit as root", false, 0, false, false},
      {"a start and quit as an ordinary user", true, 0, false, false},
      {"a SIGTERM as root", false, SIGTERM, false, false},
      {"a SIGTERM as an ordinary user", true, SIGTERM, false, false},
      {"Open Logs as root", false, 0, true, false},
      {"Open Logs as an ordinary user", true, 0, true, false},
      {"a run that reads another disk", false, 0, false, true},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string home = volume.Path() + "/home-" + std::to_string(++number);
    ASSERT_TRUE(std::filesystem::create_directories(home + "/config/Mirendale")) << c.how;
    foundation::NSUserDefaults(home + "/config/Mirendale/shell_own_files_test.plist").setString("AppLanguage", "en");
    TemporaryFolder runtime("/dev/shm");
    if (c.ordinaryUser) {
      HandToOrdinaryUser(home);
      HandToOrdinaryUser(runtime.path());
    }
    Start start;
    start.ordinaryUser = c.ordinaryUser;
    if (c.ordinaryUser) start.environment = {{"MIRENDALE_UNPRIVILEGED", "1"}};
    start.signal = c.signal;
    start.runtime = runtime.path();
    const std::string runtimeLogs = runtime.file("Mirendale/Logs");
    if (c.opensLogs) start.opensLogsIn = runtimeLogs;
    if (c.readsAnotherDisk) start.readNumber = kAnotherDisk;
    const MountedVolume::Listing before = volume.List();
    const int status = StartAndQuit(home, start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.how << ": " << status;
    const MountedVolume::Listing after = volume.List();
    std::vector<std::string> logs = LogsIn(runtimeLogs);
    if (c.readsAnotherDisk) {
      // Only the log folder and its log are new; the home's time changes with the folder made.
      for (const auto& [path, entry] : after) {
        const auto was = before.find(path);
        if (was != before.end() && was->second == entry) continue;
        EXPECT_TRUE(path == home || path.rfind(home + "/logs", 0) == 0) << c.how << ": " << path;
      }
      EXPECT_TRUE(logs.empty()) << c.how;
      logs = LogsIn(home + "/logs");
    } else {
      EXPECT_EQ(after, before) << c.how;
    }
    ASSERT_EQ(logs.size(), 1u) << c.how;
    EXPECT_NE(logs[0].find("【日志】软件版本"), std::string::npos) << c.how << ": " << logs[0];
  }
}

// The run the launcher starts after a refused pkexec writes into the held log it takes up. Where
// the log folder cannot be made at its first read, the log stays held in the runtime folder,
// nothing is copied into the file the run started writing into, and a SIGTERM ends the run.
TEST(OwnFiles, ASignalEndsARunWhoseLogFolderCannotBeMade) {
  TemporaryFolder root;
  TemporaryFolder runtime("/dev/shm");
  const std::string runtimeLogs = runtime.file("Mirendale/Logs");
  std::filesystem::create_directories(runtimeLogs);
  ::chmod(runtime.file("Mirendale").c_str(), 0700);
  const std::string handed = runtimeLogs + "/start-AbC123.log";
  WriteText(handed, "the launcher's line\n");
  WriteText(root.file("blocker"), "a file where the log folder should go");
  Start start;
  start.runtime = runtime.path();
  start.output = handed;
  start.environment = {{"MIRENDALE_HELD_LOG", handed}, {"MIRENDALE_LOG_DIR", root.file("blocker/logs")}};
  start.readNumber = kAnotherDisk;
  start.signal = SIGTERM;
  // Kept open to see what became of the file once the run has taken it up and removed it.
  const int watched = ::open(handed.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(watched, 0);
  const int status = StartAndQuit(root.path(), start);
  struct stat output {};
  ::fstat(watched, &output);
  ::close(watched);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output.st_size, static_cast<off_t>(std::string("the launcher's line\n").size()));
  EXPECT_FALSE(Exists(handed));
  const std::vector<std::string> logs = LogsIn(runtimeLogs);
  ASSERT_EQ(logs.size(), 1u);
  const std::string& log = logs[0];
  EXPECT_EQ(log.rfind("the launcher's line\n", 0), 0u) << log;
  const size_t version = log.find("【日志】软件版本");
  EXPECT_NE(version, std::string::npos) << log;
  EXPECT_EQ(log.find("【日志】软件版本", version + 1), std::string::npos) << log;
  EXPECT_NE(log.find("The log stays here: no log file could be made"), std::string::npos) << log;
  EXPECT_NE(log.find("Quit asked for by a signal"), std::string::npos) << log;
}
