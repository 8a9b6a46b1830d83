#include "ServiceLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Dates.h"
#include "LogOffReadDevices.h"
#include "StandardPaths.h"
#include "XPCParentWatch.h"

std::string ServiceLogFilePath(const std::string& folder, time_t now) {
  return folder + "/XPC-" + foundation::FormatLocalTime(now, "yyyy-MM-dd HH:mm:ss") + ".log";
}

namespace {

std::mutex gLogFileMutex;
std::string gLogFile;  // the file this process started last; empty when none

void RemoveIfEmpty(const std::string& path) {
  struct stat info {};
  if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
    ::unlink(path.c_str());
}

}  // namespace

void EndServiceLogFile() {
  std::lock_guard lock(gLogFileMutex);
  RemoveIfEmpty(gLogFile);
  gLogFile.clear();
}

namespace {

// A new log file in the folder; a second start in the same second begins its file anew.
int OpenServiceLogFile(const std::string& folder, std::string& path) {
  path = ServiceLogFilePath(folder, ::time(nullptr));
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

void KeepServiceOutputOffReadDevices() {
  foundation::MoveOutputOffReadDevices(OpenServiceLogFile, [](const std::string& moved) {
    std::lock_guard lock(gLogFileMutex);
    gLogFile = moved;
  });
}

std::optional<std::string> StartServiceLogFile() {
  static const bool registered = [] {
    xpcSetBeforeExit(EndServiceLogFile);
    std::atexit(EndServiceLogFile);
    return true;
  }();
  (void)registered;
  EndServiceLogFile();
  const std::string folder = foundation::LogFolder();
  std::string path;
  const int fd = foundation::StartLogFile(folder, OpenServiceLogFile, path);
  if (fd < 0) return std::nullopt;

  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  {
    std::lock_guard lock(gLogFileMutex);
    gLogFile = path;
  }
  const int nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullInput >= 0) {
    ::dup2(nullInput, STDIN_FILENO);
    ::close(nullInput);
  }
  return path;
}
