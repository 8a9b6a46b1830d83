#include "RootRelaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "AtomicFile.h"
#include "PropertyList.h"

bool RootTest(foundation::NSUserDefaults& defaults, const std::string& markerPath, int64_t nowMilliseconds) {
  const int64_t stored = defaults.integerForKey(kRootTimeKey);
  if (stored >= 1 && nowMilliseconds - stored < kRootTestIntervalMs) return true;
  defaults.setInteger(kRootTimeKey, nowMilliseconds);
  std::remove(markerPath.c_str());
  return foundation::WriteFileAtomically(markerPath, "root run");
}

bool IsSinglePathComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<std::string> RootLauncherPath(const std::string& resourceDir) {
  const std::string folder = resourceDir + "/" + kLauncherFolder;
  const auto info = foundation::ReadPropertyListFile(folder + "/Info.plist");
  if (!info || !info->isDictionary()) return std::nullopt;
  const foundation::PlistValue* name = info->find("CFBundleDisplayName");
  if (name == nullptr || name->asString() == nullptr || !IsSinglePathComponent(*name->asString())) return std::nullopt;
  const std::string path = folder + "/" + *name->asString();
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if (access(path.c_str(), X_OK) != 0) return std::nullopt;
  return path;
}

std::optional<std::string> RelaunchTarget(const std::string& resourceDir, bool unprivilegedRequested) {
  if (unprivilegedRequested) return std::nullopt;
  return RootLauncherPath(resourceDir);
}

bool StartDetached(const std::string& path) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t middle = fork();
  if (middle < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (middle == 0) {
    close(pipeFds[0]);
    const pid_t launcher = fork();
    if (launcher == 0) {
      setsid();
      char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
      execv(path.c_str(), argv);
      // Tell the waiting parent that the program never started.
      const char failed = 1;
      (void)!write(pipeFds[1], &failed, 1);
      _exit(127);
    }
    _exit(launcher < 0 ? 1 : 0);
  }
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; a byte means exec failed.
  char failed = 0;
  ssize_t got = 0;
  do {
    got = read(pipeFds[0], &failed, 1);
  } while (got < 0 && errno == EINTR);
  close(pipeFds[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}
