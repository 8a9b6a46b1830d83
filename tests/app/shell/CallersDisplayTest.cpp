// Root acting for a user keeps of that user's display settings only what shows its window on that
// user's display: no platform that listens on the network, no X authority file of another user's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CallersDisplay.h"
#include "ShellTestSupport.h"

namespace {

// The caller (who ran pkexec) and another user whose file the caller names.
constexpr uid_t kCaller = 4100001;
constexpr uid_t kOtherUser = 4100002;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "<unset>";
}

TEST(CallersDisplay, OnlyTheCallersDisplayPlatformIsKept) {
  const struct {
    std::string platform, kept;
  } cases[] = {
      {"xcb", "xcb"},
      {"wayland", "wayland"},
      {"offscreen", "offscreen"},
      {"vnc:port=5977:size=800x600", "<unset>"},
      {"vnc", "<unset>"},
      {"xcb:display=:1", "<unset>"},
      {"eglfs", "<unset>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCallersDisplayPlatform(c.platform), c.kept != "<unset>") << c.platform;
    if (::geteuid() != 0) continue;
    ScopedEnvironment environment;
    environment.set("PKEXEC_UID", std::to_string(kCaller));
    environment.set("QT_QPA_PLATFORM", c.platform);
    environment.set("QT_PLUGIN_PATH", "/home/caller/plugins");
    environment.set("QT_QPA_PLATFORM_PLUGIN_PATH", "/home/caller/plugins");
    environment.set("GST_REGISTRY_1_0", "/home/other/registry.bin");
    environment.set("DISPLAY", ":7");
    environment.set("WAYLAND_DISPLAY", "wayland-7");
    const std::string expected = c.kept;
    const int status = RunInChild([&expected] {
      KeepOnlyTheCallersDisplay();
      if (Variable("QT_QPA_PLATFORM") != expected) _exit(2);
      for (const char* dropped : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "GST_REGISTRY_1_0"})
        if (std::getenv(dropped) != nullptr) _exit(3);
      if (Variable("DISPLAY") != ":7" || Variable("WAYLAND_DISPLAY") != "wayland-7") _exit(4);
      _exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.platform << ": " << status;
  }
}

// The authority file is taken only when it is the caller's own regular file, named without a
// link; the run then reads that very file however the name is changed after the check. Whatever
// else was named, the run reads none (not the one in root's home either).
TEST(CallersDisplay, OnlyTheCallersOwnAuthorityFileIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  TemporaryFolder folder;
  const std::string own = folder.file("own.Xauthority");
  const std::string other = folder.file("other.Xauthority");
  WriteText(own, "the caller's cookie");
  WriteText(other, "another user's cookie");
  ASSERT_EQ(::chown(own.c_str(), kCaller, kCaller), 0);
  ASSERT_EQ(::chown(other.c_str(), kOtherUser, kOtherUser), 0);
  ::chmod(other.c_str(), 0600);
  std::filesystem::create_symlink(other, folder.file("link-to-other"));
  std::filesystem::create_symlink(own, folder.file("link-to-own"));
  ::lchown(folder.file("link-to-other").c_str(), kCaller, kCaller);
  ::lchown(folder.file("link-to-own").c_str(), kCaller, kCaller);
  ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
  ::chown(folder.file("pipe").c_str(), kCaller, kCaller);
  std::filesystem::create_directory(folder.file("folder"));
  ::chown(folder.file("folder").c_str(), kCaller, kCaller);

  const struct {
    const char* label;
    std::optional<std::string> named;
    bool taken;
  } cases[] = {
      {"the caller's file", own, true},
      {"another user's file", other, false},
      {"a link to another user's file", folder.file("link-to-other"), false},
      {"a link to the caller's file", folder.file("link-to-own"), false},
      {"a pipe of the caller's", folder.file("pipe"), false},
      {"a folder of the caller's", folder.file("folder"), false},
      {"a missing file", folder.file("missing"), false},
      {"none named", std::nullopt, false},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.set("SUDO_UID", std::to_string(kCaller));
    environment.set("PKEXEC_UID", std::nullopt);
    environment.set("XAUTHORITY", c.named);
    const bool taken = c.taken;
    const std::string named = c.named.value_or("");
    const std::string swapped = folder.file("swapped");
    const int status = RunInChild([&] {
      KeepOnlyTheCallersDisplay();
      const std::string kept = Variable("XAUTHORITY");
      if (!taken) _exit(kept == "/dev/null" && CallersAuthorityFile().empty() ? 0 : 2);
      if (kept.rfind("/proc/self/fd/", 0) != 0 || CallersAuthorityFile() != named) _exit(3);
      // The name now leads to another user's file: the run still reads the one it checked.
      std::filesystem::rename(named, swapped);
      std::filesystem::create_symlink(other, named);
      const bool same = ReadText(kept) == "the caller's cookie";
      std::filesystem::remove(named);
      std::filesystem::rename(swapped, named);
      _exit(same ? 0 : 4);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label << ": " << status;
  }
  EXPECT_EQ(ReadText(other), "another user's cookie");
}

// Root for itself, and any other user, keeps its environment as it is.
TEST(CallersDisplay, ARunForItselfKeepsItsEnvironment) {
  ScopedEnvironment environment;
  environment.set("PKEXEC_UID", std::nullopt);
  environment.set("SUDO_UID", std::nullopt);
  environment.set("QT_QPA_PLATFORM", "vnc:port=5977");
  environment.set("XAUTHORITY", "/nonexistent/.Xauthority");
  environment.set("QT_PLUGIN_PATH", "/opt/plugins");
  const int status = RunInChild([] {
    KeepOnlyTheCallersDisplay();
    const bool same = Variable("QT_QPA_PLATFORM") == "vnc:port=5977" &&
                      Variable("XAUTHORITY") == "/nonexistent/.Xauthority" &&
                      Variable("QT_PLUGIN_PATH") == "/opt/plugins";
    _exit(same && CallersAuthorityFile() == "/nonexistent/.Xauthority" ? 0 : 2);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
