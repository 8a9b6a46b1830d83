// Root acting for a user keeps of that user's display settings only what shows its window on that
// user's display: no platform that listens on the network, no X authority file of another user's.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CallersDisplay.h"
#include "CallersEnvironment.h"
#include "HandOverNote.h"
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
      // The caller has no such Wayland socket (CallersDisplay.OnlyTheCallersOwnWaylandSocketIsKept).
      if (Variable("DISPLAY") != ":7" || Variable("WAYLAND_DISPLAY") != "<unset>") _exit(4);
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

// A listening socket at the path, its file given to the owner.
int ListenAt(const std::string& path, uid_t owner) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
      ::chown(path.c_str(), owner, owner) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a connection to the path reaches the listener.
bool Reaches(const std::string& path, int listener) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  pollfd waiting{listener, POLLIN, 0};
  if (!connected || ::poll(&waiting, 1, 0) != 1) return false;
  ::close(::accept(listener, nullptr, nullptr));
  return true;
}

// A Wayland display is kept only when it names the caller's own socket, held so that the run
// reaches that very socket however the name is changed after the check; another user's
// compositor is never connected to as root.
TEST(CallersDisplay, OnlyTheCallersOwnWaylandSocketIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  TemporaryFolder folder;
  const std::string own = folder.file("wayland-own"), other = folder.file("wayland-other");
  const int ownListener = ListenAt(own, kCaller), otherListener = ListenAt(other, kOtherUser);
  ASSERT_GE(ownListener, 0);
  ASSERT_GE(otherListener, 0);
  std::filesystem::create_symlink(other, folder.file("link-to-other"));
  ::lchown(folder.file("link-to-other").c_str(), kCaller, kCaller);
  WriteText(folder.file("file"), "");
  ::chown(folder.file("file").c_str(), kCaller, kCaller);
  const struct {
    const char* label;
    std::string named;
    bool kept;
  } cases[] = {
      {"the caller's socket", own, true},
      {"another user's socket", other, false},
      {"a link to another user's socket", folder.file("link-to-other"), false},
      {"a file of the caller's", folder.file("file"), false},
      {"a bare name the caller's session folder lacks", "wayland-own", false},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.set("PKEXEC_UID", std::to_string(kCaller));
    environment.set("SUDO_UID", std::nullopt);
    environment.set("WAYLAND_DISPLAY", c.named);
    const bool kept = c.kept;
    const std::string named = c.named;
    const int status = RunInChild([&] {
      KeepOnlyTheCallersDisplay();
      const std::string display = Variable("WAYLAND_DISPLAY");
      if (!kept) _exit(display == "<unset>" ? 0 : 2);
      // xdg-open, started as the caller, is given the name the caller gave.
      if (display.rfind("/proc/self/fd/", 0) != 0 || CallersWaylandDisplay() != named) _exit(3);
      // The name now leads to another user's socket: the run still reaches the one it checked.
      std::filesystem::rename(named, named + ".moved");
      std::filesystem::create_symlink(other, named);
      const bool same = Reaches(display, ownListener) && !Reaches(display, otherListener);
      std::filesystem::remove(named);
      std::filesystem::rename(named + ".moved", named);
      _exit(same ? 0 : 4);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label << ": " << status;
  }
  pollfd waiting{otherListener, POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "another user's compositor was connected to";
  ::close(ownListener);
  ::close(otherListener);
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

// A root run a user started (here through sudo -E, which passes the caller's whole environment)
// keeps of it only the display, the locale and the hand-over notes; the programs it starts are
// found in root's folders. Every variable that would have root run, load, read or write where the
// caller says is gone before anything reads it.
TEST(CallersEnvironment, ARootRunAUserStartedKeepsOnlyTheDisplayAndTheLocale) {
  if (::geteuid() != 0) GTEST_SKIP() << "a root run needs root";
  const struct {
    const char* name;
    const char* value;
    const char* kept;  // nullptr: removed
  } cases[] = {
      {"DISPLAY", ":7", ":7"},
      {"QT_QPA_PLATFORM", "offscreen", "offscreen"},
      {"LANG", "de_DE.UTF-8", "de_DE.UTF-8"},
      {"LANGUAGE", "de:en", "de:en"},
      {"LC_TIME", "fr_FR.UTF-8", "fr_FR.UTF-8"},
      {"LC_ALL", "/home/caller/locale", nullptr},
      {"MIRENDALE_HANDED_OVER", "1", "1"},
      {"PATH", "/home/caller/bin:/usr/bin", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
      {"HOME", "/home/caller", "/root"},
      {"MIRENDALE_LIBEXEC_DIR", "/home/caller/bin", nullptr},
      {"MIRENDALE_LOG_DIR", "/home/other/logs", nullptr},
      {"MIRENDALE_RESOURCE_DIR", "/home/caller/share", nullptr},
      {"MIRENDALE_DEVICE_DIR", "/home/caller/devices", nullptr},
      {"MIRENDALE_RUNTIME_DIR", "/home/caller/run", nullptr},
      {"MIRENDALE_TEST_DISKS", "sda", nullptr},
      {"XDG_CACHE_HOME", "/home/other/.cache", nullptr},
      {"XDG_CONFIG_HOME", "/home/other/.config", nullptr},
      {"XDG_RUNTIME_DIR", "/run/user/4100001", nullptr},
      {"GST_PLUGIN_SCANNER", "/home/caller/scanner", nullptr},
      {"GIO_MODULE_DIR", "/home/caller/gio", nullptr},
      {"GTK_PATH", "/home/caller/gtk", nullptr},
      {"FONTCONFIG_FILE", "/home/caller/fonts.conf", nullptr},
      {"GCONV_PATH", "/home/caller/gconv", nullptr},
      {"__EGL_VENDOR_LIBRARY_DIRS", "/home/caller/egl", nullptr},
      {"VK_ICD_FILENAMES", "/home/caller/icd.json", nullptr},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/4100001/bus", nullptr},
      {"TZ", "/home/other/secret", nullptr},
      {"SOMETHING_NOBODY_KNOWS", "x", nullptr},
  };
  ScopedEnvironment environment;
  environment.set("SUDO_UID", std::to_string(kCaller));
  environment.set("PKEXEC_UID", std::nullopt);
  for (const auto& c : cases) environment.set(c.name, c.value);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const int status = RunInChild([&] {
    KeepOnlyWhatTheCallersRunNeeds();
    std::string faults;
    for (const auto& c : cases)
      if (Variable(c.name) != (c.kept != nullptr ? c.kept : "<unset>"))
        faults += std::string(c.name) + "=" + Variable(c.name) + "\n";
    // Whatever else stands is the display's, set by the run itself.
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
      bool known = name == "XAUTHORITY" || name.find("SAN_OPTIONS") != std::string::npos;
      for (const auto& c : cases) known = known || (name == c.name && c.kept != nullptr);
      if (!known) faults += "left: " + std::string(*entry) + "\n";
    }
    (void)!::write(report[1], faults.data(), faults.size());
    _exit(0);
  });
  ::close(report[1]);
  std::string faults;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    faults.append(buffer, static_cast<size_t>(got));
  ::close(report[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(faults, "");
}

// A root run told it acts for a user the kernel does not confirm acts for root alone: the X
// authority file and the held log its environment names would be root's (root's display cookie
// sent where the caller says, another root run's log taken up and removed), so it keeps neither.
// A root run for itself keeps both.
TEST(CallersEnvironment, AClaimTheKernelDoesNotConfirmKeepsNoAuthorityFileNorHeldLog) {
  if (::geteuid() != 0) GTEST_SKIP() << "a root run needs root";
  char pattern[] = "/tmp/mirendale-unconfirmed-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string authority = std::string(pattern) + "/.Xauthority";
  std::ofstream(authority) << "root's cookie";
  const std::string heldLog = "/run/Mirendale/Logs/start-2026-01-01 00:00:00.log";
  const struct {
    const char* label;
    const char* claim;  // nullptr: none
    bool kept;
  } cases[] = {
      {"sudo's claim", "SUDO_UID", false},
      {"pkexec's claim", "PKEXEC_UID", false},
      {"a run for itself", nullptr, true},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.set("SUDO_UID", std::nullopt);
    environment.set("PKEXEC_UID", std::nullopt);
    if (c.claim != nullptr) environment.set(c.claim, std::to_string(kCaller));
    environment.set("XAUTHORITY", authority);
    environment.set("MIRENDALE_HELD_LOG", heldLog);
    const int status = RunInChild([&] {
      // As the run's start does: the hand-over note first.
      TakenHandOverNote();
      KeepOnlyWhatTheCallersRunNeeds();
      const bool authorityKept = Variable("XAUTHORITY") == authority;
      const bool logKept = TakenHandOverNote().heldLog == heldLog;
      const bool noAuthority = Variable("XAUTHORITY") == "/dev/null" || Variable("XAUTHORITY") == "<unset>";
      _exit(c.kept ? (authorityKept && logKept ? 0 : 2) : (noAuthority && TakenHandOverNote().heldLog.empty() ? 0 : 3));
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label << ": " << status;
  }
  std::filesystem::remove_all(pattern);
}

// Root started by root keeps the environment root gave it (the test variables among them).
TEST(CallersEnvironment, ARootRunOfRootsOwnKeepsItsEnvironment) {
  if (::geteuid() != 0) GTEST_SKIP() << "a root run needs root";
  ScopedEnvironment environment;
  environment.set("PKEXEC_UID", std::nullopt);
  environment.set("SUDO_UID", std::nullopt);
  environment.set("MIRENDALE_DEVICE_DIR", "/var/tmp/images");
  const int status = RunInChild([] {
    KeepOnlyWhatTheCallersRunNeeds();
    _exit(Variable("MIRENDALE_DEVICE_DIR") == "/var/tmp/images" ? 0 : 2);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
