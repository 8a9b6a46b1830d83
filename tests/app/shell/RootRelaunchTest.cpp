/*
 * Exercises the decision to hand a run over to a root launcher and what crosses that hand-over. A
 * write probe and the environment's marks are tested first, then launchers built in a temporary
 * resource folder are looked up and started, and finally two child processes run one after the
 * other to pass a held log along. Code that takes variables out of the environment or ends the
 * process runs in a child, which reports through its exit status.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "HandOverNote.h"
#include "NSTools.h"
#include "PropertyList.h"
#include "StandardPaths.h"
#include "RootRelaunch.h"
#include "ShellTestSupport.h"

using foundation::PlistValue;

TEST(RootTest, WritingTheMarkerTellsRootRights) {
  TemporaryFolder folder;
  const std::string marker = folder.file("marker");
  WriteText(marker, "old contents");
  EXPECT_TRUE(RootTest(marker));
  EXPECT_EQ(ReadText(marker), "root run");
  // The parent folder does not exist, so the write fails even when the tests themselves run as
  // root.
  EXPECT_FALSE(RootTest(folder.file("missing-folder/.Sovren")));
}

// The guard against a chain of relaunches lives in the environment the launcher passes on, never
// in the settings: a start writes nothing of its own for it. The run takes it, and the held log's
// name, out of the environment as it reads them, so nothing the run starts (the service, a file
// manager, a later start from there) inherits them.
TEST(RootTest, ARunTheLauncherStartedNeverHandsOverAgain) {
  // Either variable alone is enough to stop a relaunch; only with both unset may the run hand
  // over.
  const struct {
    std::optional<std::string> handedOver, unprivileged;
    bool relaunches;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {"1", std::nullopt, false},
      {std::nullopt, "1", false},
      {"1", "1", false},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.set(kHandedOverVariable, c.handedOver);
    environment.set(kUnprivilegedVariable, c.unprivileged);
    environment.set(kHeldLogVariable, "/run/user/1000/Mirendale/Logs/start-1.log");
    const bool relaunches = c.relaunches;
    const int status = RunInChild([relaunches] {
      // The two values must be opposites: with neither variable set, relaunches is true and
      // WasHandedOver() must be false, so equality is the failure. Each check has its own exit
      // code, which the parent prints as part of the wait status.
      if (WasHandedOver() == relaunches) _exit(2);
      if (TakenHandOverNote().heldLog != "/run/user/1000/Mirendale/Logs/start-1.log") _exit(3);
      // Has to follow the two reads above, since reading is what removes the variables.
      for (const char* name : {kHandedOverVariable, kUnprivilegedVariable, kHeldLogVariable})
        if (std::getenv(name) != nullptr) _exit(4);
      // Asked again, the run's answer stays what its start said.
      if (WasHandedOver() == relaunches) _exit(5);
      _exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// Plays the resource folder with a RootLauncher folder inside, whose Info.plist names the program
// to start.
class LauncherTest : public ::testing::Test {
 protected:
  // A null displayName leaves the key out of the plist, and an empty script creates no program. A
  // repeated call replaces the plist but leaves earlier programs in place, so tests use a fresh
  // name for each case.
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

  WriteText(*target, "#!/bin/sh\necho \"$ADDED $KEPT\" > \"$(dirname \"$0\")/started\"\n");
  ScopedEnvironment environment;
  environment.set("ADDED", "old");
  environment.set("KEPT", "kept");
  // ADDED is set in the environment too; the expected "new kept" shows that the passed value wins
  // while other variables are inherited.
  ASSERT_TRUE(StartDetached(*target, {"ADDED=new"}));
  const std::string started = m_Folder.file("RootLauncher/started");
  // The start does not wait for the program, so its output is polled for up to 200 × 25 ms, about
  // 5 seconds.
  for (int i = 0; i < 200 && ReadText(started).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(ReadText(started), "new kept\n");
}

TEST_F(LauncherTest, NoLauncherOrAnUnsoundOneMeansNoRelaunch) {
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  Launcher(std::nullopt, "");
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  // A name must be a plain entry of RootLauncher: these are empty, mean the folder itself or its
  // parent, or contain a path.
  for (const std::string name : {"", ".", "..", "../../bin/sh", "/bin/sh", "sub/Launcher"}) {
    Launcher(name, "");
    EXPECT_FALSE(RootLauncherPath(m_Folder.path())) << name;
  }
  Launcher("NotExecutable", "NotExecutable", 0644);
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  Launcher("Missing", "");
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
  // Directories carry execute permission too, so that permission alone must not make one pass as a
  // launcher.
  std::filesystem::create_directory_symlink("/bin", m_Folder.file("RootLauncher/Linked"));
  Launcher("Linked", "");
  EXPECT_FALSE(RootLauncherPath(m_Folder.path()));
}

// The run that hands over to the launcher reads no disk and writes nothing into the user's folders:
// its log stays held in the runtime folder (in memory), the launcher's lines join it there, and
// the run the launcher starts takes it up into its own log, which stays there too while it reads
// no disk.
TEST_F(LauncherTest, TheRunTheLauncherStartsTakesUpTheLogOfTheRunThatHandedOver) {
  Launcher("FakeLauncher", "FakeLauncher");
  // The stderr line is written before the "started" file, so once that file has text the held log
  // can be checked without further waiting.
  WriteText(m_Folder.file("RootLauncher/FakeLauncher"),
            "#!/bin/sh\nsleep 0.3\necho launcher line >&2\n"
            "echo \"$MIRENDALE_HANDED_OVER $MIRENDALE_HELD_LOG\" > \"$(dirname \"$0\")/started\"\n");
  ScopedEnvironment environment;
  UsePrivateFolders(environment, m_Folder);
  TemporaryFolder runtime("/dev/shm");
  environment.set("XDG_RUNTIME_DIR", runtime.path());
  environment.set("MIRENDALE_RESOURCE_DIR", m_Folder.path());
  environment.set(kUnprivilegedVariable, std::nullopt);
  environment.set(kHandedOverVariable, std::nullopt);
  environment.set(kHeldLogVariable, std::nullopt);
  const int status = RunInChild([] {
    NSTools& tools = NSTools::shareInstance();
    tools.SetLogFilePath();
    tools.RootRun();
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string started = m_Folder.file("RootLauncher/started");
  for (int i = 0; i < 200 && ReadText(started).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const std::string launched = ReadText(started);
  ASSERT_EQ(launched.rfind("1 ", 0), 0u) << launched;
  // Drops the leading "1 " and echo's newline: "1 /a/b\n" has 7 characters, so 4 are taken from
  // position 2, giving "/a/b".
  const std::string held = launched.substr(2, launched.size() - 3);
  EXPECT_EQ(foundation::ParentFolder(held), runtime.file("Mirendale/Logs"));
  EXPECT_FALSE(Exists(m_Folder.file("logs")));
  EXPECT_NE(ReadText(held).find("launcher line\n"), std::string::npos);

  // The fake launcher starts no second run, so the test passes on the variables itself.
  environment.set(kHandedOverVariable, "1");
  environment.set(kHeldLogVariable, held);
  const int next = RunInChild([] {
    NSTools& tools = NSTools::shareInstance();
    tools.SetLogFilePath();
    std::printf("next run line\n");
    if (tools.isSudoRun() != true) _exit(3);
    tools.Exit();
  });
  ASSERT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
  EXPECT_FALSE(Exists(m_Folder.file("logs")));
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(runtime.file("Mirendale/Logs")))
    logs.push_back(entry.path());
  // One log means the held one was merged and removed, not left beside the new run's.
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = ReadText(logs[0]);
  const size_t handOver = log.find("Root 运行[");
  const size_t launcher = log.find("launcher line\n");
  const size_t own = log.find("next run line\n");
  // A failed find gives npos, the largest size_t, so a missing first or second text already breaks
  // the chain; a missing last one would satisfy it and needs its own check.
  EXPECT_TRUE(handOver < launcher && launcher < own && own != std::string::npos) << log;
  EXPECT_FALSE(Exists(held));
}

TEST(StartDetached, ProgramThatCannotStartIsReported) {
  EXPECT_FALSE(StartDetached("/nonexistent/launcher"));
}

// Puts the real resources through the same lookup, so the name in the shipped plist and the
// program's file name and execute permission must stay in step.
TEST(ShippedLauncher, ResourcesHoldASoundLauncher) {
  const std::string resources = std::string(MIRENDALE_FIXTURE_DIR) + "/../../resources/files";
  const auto launcher = RootLauncherPath(resources);
  ASSERT_TRUE(launcher);
  EXPECT_NE(ReadText(*launcher).find("pkexec"), std::string::npos);
}
