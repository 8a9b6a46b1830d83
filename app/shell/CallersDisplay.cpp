#include "CallersDisplay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "StandardPaths.h"

namespace {

// Set once, before any thread starts; nullopt while the environment is the process's own.
std::optional<std::string>& TakenAuthorityFile() {
  static std::optional<std::string> taken;
  return taken;
}
std::optional<std::string>& TakenWaylandDisplay() {
  static std::optional<std::string> taken;
  return taken;
}

// A descriptor of the user's regular file at the path, not reached through a link in its last
// step; -1 otherwise. It is looked at before it is opened, so no device or pipe is ever opened.
int OpenAuthorityFileOf(const std::string& path, uid_t user) {
  struct stat before {};
  if (path.empty() || ::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_uid != user)
    return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == user &&
      info.st_dev == before.st_dev && info.st_ino == before.st_ino)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A descriptor of the user's own listening socket at the path, not reached through a link in its
// last step; -1 otherwise. Held, it names that very socket, whatever the path names later.
int OpenWaylandSocketOf(const std::string& path, uid_t user) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == user) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool IsDroppedVariable(const std::string& name) {
  static const char* const kLibraryVariables[] = {
      "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0",
      "GST_REGISTRY",    "GST_REGISTRY_1_0",    "MESA_SHADER_CACHE_DIR",  "LIBGL_DRIVERS_PATH"};
  if (name.rfind("QT_", 0) == 0) return name != "QT_QPA_PLATFORM";
  for (const char* library : kLibraryVariables)
    if (name == library) return true;
  return false;
}

}  // namespace

bool IsCallersDisplayPlatform(const std::string& platform) {
  return platform == "xcb" || platform == "wayland" || platform == "offscreen";
}

void KeepOnlyTheCallersDisplay() {
  const uid_t caller = foundation::DesktopUserId();
  if (::geteuid() != 0 || caller == 0) return;
  KeepOnlyTheDisplayOf(caller);
}

void KeepOnlyTheDisplayOf(uid_t caller) {
  std::vector<std::string> dropped;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (IsDroppedVariable(name)) dropped.push_back(name);
  }
  for (const std::string& name : dropped) ::unsetenv(name.c_str());
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && !IsCallersDisplayPlatform(platform)) ::unsetenv("QT_QPA_PLATFORM");

  const char* named = std::getenv("XAUTHORITY");
  const std::string authority = named != nullptr ? named : "";
  const int fd = OpenAuthorityFileOf(authority, caller);
  // Held for the whole run: the display library opens the file by this name whenever it connects.
  const std::string kept = fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : "/dev/null";
  ::setenv("XAUTHORITY", kept.c_str(), 1);
  TakenAuthorityFile() = fd >= 0 ? authority : "";

  // A bare display name lies in the caller's session folder, whatever XDG_RUNTIME_DIR says.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != '\0') {
    const std::string path = wayland[0] == '/' ? wayland : "/run/user/" + std::to_string(caller) + "/" + wayland;
    const int socket = OpenWaylandSocketOf(path, caller);
    TakenWaylandDisplay() = socket >= 0 ? wayland : "";
    if (socket >= 0)
      ::setenv("WAYLAND_DISPLAY", ("/proc/self/fd/" + std::to_string(socket)).c_str(), 1);
    else
      ::unsetenv("WAYLAND_DISPLAY");
  }
}

std::string CallersWaylandDisplay() {
  if (const auto& taken = TakenWaylandDisplay()) return *taken;
  const char* named = std::getenv("WAYLAND_DISPLAY");
  return named != nullptr ? named : "";
}

std::string CallersAuthorityFile() {
  if (const auto& taken = TakenAuthorityFile()) return *taken;
  const char* named = std::getenv("XAUTHORITY");
  return named != nullptr ? named : "";
}
