#include "ServiceLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "CreateNamedFile.h"
#include "Dates.h"
#include "LogOffReadDevices.h"
#include "ReadDevices.h"
#include "StandardPaths.h"
#include "XPCBeforeExit.h"

namespace {

std::string ServiceLogStem(time_t now) { return "XPC-" + foundation::FormatLocalTime(now, "yyyy-MM-dd HH:mm:ss"); }

std::string ServiceLogFileName(time_t now) { return ServiceLogStem(now) + ".log"; }

std::mutex gLogFileMutex;
std::string gLogFile;  // the file this process started last; empty when none
// A service that has read no disk cannot know which one is about to be recovered: its log is held
// in the runtime folder, and placed in the log folder (where the read allows) at its first read.
bool gHeld = false;

void RemoveIfEmpty(const std::string& path) {
  struct stat info {};
  if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
    ::unlink(path.c_str());
}

}  // namespace

std::string ServiceLogFilePath(const std::string& folder, time_t now) { return folder + "/" + ServiceLogFileName(now); }

void EndServiceLogFile() {
  std::lock_guard lock(gLogFileMutex);
  RemoveIfEmpty(gLogFile);
  gLogFile.clear();
  gHeld = false;
}

namespace {

std::mutex gMadeMutex;
std::string gMadeLast;  // the file OpenServiceLogFile made last in this process

// Whether `path` lies in `folder` and is named after `stem` (as CreateNumberedFile names it, with
// '-' for ':' where the folder refuses those).
bool IsNamedAfter(const std::string& path, const std::string& folder, std::string stem) {
  if (path.rfind(folder + "/", 0) != 0) return false;
  const std::string name = path.substr(folder.size() + 1);
  if (name.rfind(stem, 0) == 0) return true;
  std::replace(stem.begin(), stem.end(), ':', '-');
  return name.rfind(stem, 0) == 0;
}

// A new log file in the folder. Each service has one running now, so a name taken is never
// reused: a start in the same second as another service's gets a numbered name. This process's
// own file of the same second is begun anew. Where the folder refuses ':' in a name, the time is
// written with '-'.
int OpenServiceLogFile(const std::string& folder, std::string& path) {
  const std::string stem = ServiceLogStem(::time(nullptr));
  std::lock_guard lock(gMadeMutex);
  if (IsNamedAfter(gMadeLast, folder, stem)) ::unlink(gMadeLast.c_str());
  const int fd = foundation::CreateNumberedFile(folder, stem, ".log", O_WRONLY | O_APPEND | O_CLOEXEC, 0600, path);
  if (fd >= 0) gMadeLast = path;
  return fd;
}

// Sends standard output and error into the file.
void SendOutputTo(int fd) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
}

void PlaceHeldServiceLog() {
  std::lock_guard lock(gLogFileMutex);
  if (!gHeld) return;
  gHeld = false;
  // Opened first: the new file may take the held one's name (a stand-in in the same folder, the
  // same second), which replaces it.
  const int held = ::open(gLogFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string path;
  const int fd = foundation::StartLogFile(foundation::LogFolder(), OpenServiceLogFile, path);
  if (fd < 0) {
    if (held >= 0) ::close(held);
    return;
  }
  const off_t copied = held >= 0 ? foundation::CopyLogSoFar(held, 0, fd) : 0;
  SendOutputTo(fd);
  if (held >= 0) {
    // Lines written while the first part was copied.
    foundation::CopyLogSoFar(held, copied, fd);
    ::close(held);
  }
  ::close(fd);
  if (path != gLogFile) ::unlink(gLogFile.c_str());
  gLogFile = path;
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
    xpcAddBeforeExit(EndServiceLogFile);
    std::atexit(EndServiceLogFile);
    foundation::WhenDeviceRead(PlaceHeldServiceLog);
    return true;
  }();
  (void)registered;
  EndServiceLogFile();
  std::string path;
  int fd = -1;
  const bool hold = foundation::DevicesRead().empty();
  if (hold) {
    const std::string standIn = foundation::RuntimeStandIn("Logs");
    if (foundation::CreateOwnFilesFolder(standIn)) fd = OpenServiceLogFile(standIn, path);
  } else {
    fd = foundation::StartLogFile(foundation::LogFolder(), OpenServiceLogFile, path);
  }
  if (fd < 0) return std::nullopt;

  SendOutputTo(fd);
  ::close(fd);
  {
    std::lock_guard lock(gLogFileMutex);
    gLogFile = path;
    gHeld = hold;
  }
  const int nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullInput >= 0) {
    ::dup2(nullInput, STDIN_FILENO);
    ::close(nullInput);
  }
  // A device read while the file was being made counts too.
  if (hold && !foundation::DevicesRead().empty()) PlaceHeldServiceLog();
  return path;
}
