/*
 * Works out the folders a process uses from the running executable's path, the environment and the
 * desktop user's home. The functions here keep nothing between calls; each one gathers its inputs
 * and leaves much of the choosing to the shared Resolve functions. The desktop folder also depends
 * on a file in the user's home, with a fixed name as the fallback.
 */
#include "StandardPaths.h"

#include <unistd.h>

#include <vector>

#include "HomeFiles.h"
#include "PathRules.h"

namespace foundation {

namespace {

// user-dirs.dirs holds a handful of lines; anything far larger is not one.
constexpr size_t kMaxUserDirsBytes = 1 << 20;

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error and adds no terminator, so a result that fills all
  // 4096 bytes counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

std::string ExecutableDir() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/app" gives "/", "/opt/bin/app" gives "/opt/bin".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ExecutableName() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ResourceDir() { return ResolveResourceDir(ExecutableDir(), ProcessEnvironment()); }

std::string LogFolder() { return ResolveLogFolder(geteuid() == 0, DesktopUserHome(), ProcessEnvironment()); }

std::string CacheFolder() { return ResolveCacheFolder(DesktopUserHome(), ProcessEnvironment()); }

std::string OwnCacheFolder() { return ActsForAnotherUser() ? "/var/cache/Mirendale" : CacheFolder(); }

std::string ConfigFolder() { return ResolveConfigFolder(DesktopUserHome(), ProcessEnvironment()); }

std::string DesktopFolder() {
  const std::string home = DesktopUserHome();
  const std::string userDirs = ResolveXdgFolder(ProcessEnvironment(), "XDG_CONFIG_HOME", home, ".config") + "/user-dirs.dirs";
  if (const auto text = ReadHomeFile(userDirs, kMaxUserDirsBytes)) {
    if (const auto desktop = DesktopFromUserDirs(*text, home)) return *desktop;
  }
  return home + (home.back() == '/' ? "Desktop" : "/Desktop");
}

}  // namespace foundation
