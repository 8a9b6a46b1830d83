#include "ServiceLogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "Dates.h"
#include "StandardPaths.h"

std::string ServiceLogFilePath(const std::string& folder, time_t now) {
  return folder + "/XPC-" + foundation::FormatLocalTime(now, "yyyy-MM-dd HH:mm:ss") + ".log";
}

std::optional<std::string> StartServiceLogFile() {
  const std::string folder = foundation::LogFolder();
  if (!foundation::CreateFolder(folder, true)) return std::nullopt;
  const std::string path = ServiceLogFilePath(folder, ::time(nullptr));

  // A second start in the same second begins this file anew.
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;

  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  const int nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullInput >= 0) {
    ::dup2(nullInput, STDIN_FILENO);
    ::close(nullInput);
  }
  return path;
}
