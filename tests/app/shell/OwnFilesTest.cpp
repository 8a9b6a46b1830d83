#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <fcntl.h>

#include <csignal>
#include <filesystem>

#include "AppDelegate.h"
#include "MountedVolume.h"
#include "QtSettingsPlace.h"
#include "ReadDevices.h"
#include "ShellTestSupport.h"
#include "UserDefaults.h"

namespace {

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
    // Crash capture is set up only off a terminal, as in a desktop start.
    if (::isatty(STDOUT_FILENO)) ::dup2(::open("/dev/null", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
    QApplication& application = ChildApplication();
    KeepQtSettingsWithOurs();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching("3.0.0");
    if (!start.readDevice.empty()) QTimer::singleShot(200, [&start] { foundation::NoteDeviceRead(start.readDevice); });
    QTimer::singleShot(500, [&delegate, &start] {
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
// process ends normally and the log held since the start is in the log folder.
TEST(OwnFiles, ASignalBeforeAnyReadEndsTheRunLikeQuitWithItsLogInPlace) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TemporaryFolder root;
    Start start;
    start.signal = signal;
    const int status = StartAndQuit(root.path(), start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << ": " << status;
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(root.file("logs"))) logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u) << signal;
    const std::string log = ReadText(logs[0]);
    EXPECT_NE(log.find("【日志】软件版本"), std::string::npos) << log;
    EXPECT_NE(log.find("Quit asked for by a signal"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_empty(root.file("runtime/Mirendale/Logs"))) << signal;
  }
}

// A start after a crash logs the report like every other start line: into the log held since
// the start, nothing straight into the log folder.
TEST(OwnFiles, AStartAfterACrashLogsTheReportInItsHeldLog) {
  TemporaryFolder root;
  WriteText(root.file("cache/Mirendale/CrashReporter/pending.crashrecord"),
            "MirendaleCrashRecord 1\nTimestamp: 1709647629\nProcess: MirendaleRecovery [42]\nVersion: 3.0.0\n"
            "Signal: SIGSEGV\nCode: SEGV_ACCERR\nAddress: 0xdeadbeef\nBacktrace:\nframe one\n");
  const int status = StartAndQuit(root.path());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(root.file("logs"))) logs.push_back(entry.path());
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
