#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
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

// The application's start sequence and its quit (which ends the process), in a child, with all
// its own folders below `root` (the runtime folder too, unless given); `readDevice`, when given,
// is read in between, as a scan would.
int StartAndQuit(const std::string& root, const std::string& readDevice = {}, const std::string& runtime = {}) {
  return RunInChild([&] {
    UseFoldersBelow(root, root + "/config");
    if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    QApplication& application = ChildApplication();
    KeepQtSettingsWithOurs();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching("3.0.0");
    if (!readDevice.empty()) QTimer::singleShot(200, [&readDevice] { foundation::NoteDeviceRead(readDevice); });
    QTimer::singleShot(500, [&delegate] { delegate.OutAppEvent(); });
    application.exec();
    _exit(5);
  });
}

}  // namespace

// A start and a quit in which nothing changed write no settings file, no crash folder, nothing
// in the config, cache and state folders of a user who ran the application before (the log is a
// new file in its own folder each start).
TEST(OwnFiles, AStartAndQuitWithNothingChangedWritesNothing) {
  TemporaryFolder root;
  foundation::NSUserDefaults(root.file("config/Mirendale/shell_own_files_test.plist")).setString("AppLanguage", "en");
  const std::vector<std::string> kept = {root.file("config"), root.file("cache"), root.file("state")};
  const MountedVolume::Listing before = MountedVolume::ListBelow(kept);
  const int status = StartAndQuit(root.path());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(MountedVolume::ListBelow(kept), before);
  EXPECT_FALSE(std::filesystem::exists(root.file("cache/Mirendale/CrashReporter")));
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
  const int status = StartAndQuit(root, volume.Device(), runtime.path());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(volume.List(), before);
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(runtime.file("Mirendale/Logs")))
    logs.push_back(ReadText(entry.path()));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].rfind("The log goes on here: " + root + "/logs lies on device", 0), 0u) << logs[0];
  EXPECT_NE(logs[0].find("【日志】软件版本"), std::string::npos) << logs[0];
}
