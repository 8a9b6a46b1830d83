#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "NSTools.h"
#include "PropertyList.h"
#include "RootRelaunch.h"
#include "ShellTestSupport.h"

using foundation::PlistValue;

namespace {

constexpr int64_t kNow = 1709647629000;

}  // namespace

class RootTestCase : public ::testing::Test {
 protected:
  TemporaryFolder m_Folder;
  foundation::NSUserDefaults m_Defaults{m_Folder.file("defaults.plist")};
};

TEST_F(RootTestCase, RecentTestCountsAsPrivilegedWithoutTesting) {
  const struct {
    std::optional<int64_t> stored;
    bool tests;
  } cases[] = {
      {std::nullopt, true}, {0, true},         {-5, true},         {kNow - 1999, false},
      {kNow - 2000, true},  {kNow + 60000, false}, {kNow - 86400000, true},
  };
  for (const auto& c : cases) {
    const std::string marker = m_Folder.file("marker");
    WriteText(marker, "old contents");
    if (c.stored) m_Defaults.setInteger(kRootTimeKey, *c.stored);
    else m_Defaults.removeObjectForKey(kRootTimeKey);
    EXPECT_TRUE(RootTest(m_Defaults, marker, kNow));
    EXPECT_EQ(ReadText(marker), c.tests ? "root run" : "old contents") << c.stored.value_or(-1);
    EXPECT_EQ(m_Defaults.integerForKey(kRootTimeKey), c.tests ? kNow : c.stored.value_or(0));
  }
}

TEST_F(RootTestCase, FailedWriteIsNotPrivileged) {
  EXPECT_FALSE(RootTest(m_Defaults, m_Folder.file("missing-folder/.Sovren"), kNow));
  EXPECT_EQ(m_Defaults.integerForKey(kRootTimeKey), kNow);
  // The relaunched process, started within two seconds, runs on.
  EXPECT_TRUE(RootTest(m_Defaults, m_Folder.file("missing-folder/.Sovren"), kNow + 800));
}

class LauncherTest : public ::testing::Test {
 protected:
  void Launcher(const std::optional<std::string>& displayName, const std::string& script, mode_t mode = 0755) {
    std::filesystem::create_directories(m_Folder.file("RootLauncher"));
    PlistValue info = PlistValue::Dictionary({{"CFBundleVersion", PlistValue::String("1")}});
    if (displayName) info.set("CFBundleDisplayName", PlistValue::String(*displayName));
    ASSERT_TRUE(foundation::WritePropertyListFile(m_Folder.file("RootLauncher/Info.plist"), info));
    if (!script.empty()) {
      WriteText(m_Folder.file("RootLauncher/" + script), "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n");
      chmod(m_Folder.file("RootLauncher/" + script).c_str(), mode);
    }
  }
  TemporaryFolder m_Folder;
};

TEST_F(LauncherTest, SoundLauncherIsFoundAndStarted) {
  Launcher("FakeLauncher", "FakeLauncher");
  const auto target = RelaunchTarget(m_Folder.path(), false);
  ASSERT_TRUE(target);
  EXPECT_EQ(*target, m_Folder.file("RootLauncher/FakeLauncher"));
  EXPECT_FALSE(RelaunchTarget(m_Folder.path(), true));

  ASSERT_TRUE(StartDetached(*target));
  const std::string started = m_Folder.file("RootLauncher/started");
  for (int i = 0; i < 200 && ReadText(started).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(ReadText(started), "started\n");
}

TEST_F(LauncherTest, NoLauncherOrAnUnsoundOneMeansNoRelaunch) {
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  Launcher(std::nullopt, "");
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  for (const std::string name : {"", ".", "..", "../../bin/sh", "/bin/sh", "sub/Launcher"}) {
    Launcher(name, "");
    EXPECT_FALSE(RootLauncherPath(m_Folder.path())) << name;
  }
  Launcher("NotExecutable", "NotExecutable", 0644);
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  Launcher("Missing", "");
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  std::filesystem::create_directory_symlink("/bin", m_Folder.file("RootLauncher/Linked"));
  Launcher("Linked", "");
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
}

// The run that hands over to the launcher reads no disk and ends at once: its log is written
// before the launcher starts, so what the launcher says still reaches the log.
TEST_F(LauncherTest, WhatTheLauncherWritesReachesTheLogOfTheRunThatStartedIt) {
  Launcher("FakeLauncher", "FakeLauncher");
  WriteText(m_Folder.file("RootLauncher/FakeLauncher"), "#!/bin/sh\nsleep 0.3\necho launcher line >&2\n");
  ScopedEnvironment environment;
  UsePrivateFolders(environment, m_Folder);
  environment.set("MIRENDALE_RESOURCE_DIR", m_Folder.path());
  environment.set(kUnprivilegedVariable, std::nullopt);
  const int status = RunInChild([] {
    NSTools& tools = NSTools::shareInstance();
    tools.SetLogFilePath();
    tools.RootRun();
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string log;
  for (int i = 0; i < 200 && log.find("launcher line\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.file("logs"))) log = ReadText(entry.path());
  }
  EXPECT_NE(log.find("Root 运行["), std::string::npos) << log;
  EXPECT_NE(log.find("launcher line\n"), std::string::npos) << log;
}

TEST(StartDetached, ProgramThatCannotStartIsReported) {
  EXPECT_FALSE(StartDetached("/nonexistent/launcher"));
}

TEST(ShippedLauncher, ResourcesHoldASoundLauncher) {
  const std::string resources = std::string(MIRENDALE_FIXTURE_DIR) + "/../../resources/files";
  const auto launcher = RootLauncherPath(resources);
  ASSERT_TRUE(launcher);
  EXPECT_NE(ReadText(*launcher).find("pkexec"), std::string::npos);
}
