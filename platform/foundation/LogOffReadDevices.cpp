#include "LogOffReadDevices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "ReadDevices.h"
#include "StandardPaths.h"

namespace foundation {

namespace {

void SendOutputTo(int fd) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
}

// The folder of the regular file a descriptor writes into; nullopt for a terminal, a pipe, a
// device or a file no longer named.
std::optional<std::string> FolderOfOutput(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink == 0) return std::nullopt;
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof(path) - 1);
  if (length <= 0 || path[0] != '/') return std::nullopt;
  return ParentFolder(std::string(path, static_cast<size_t>(length)));
}

}  // namespace

int StartLogFile(const std::string& logFolder, const LogFileMaker& make, std::string& path) {
  const std::string why = WhyOnReadDevice(logFolder);
  if (why.empty()) return CreateFolder(logFolder, true) ? make(logFolder, path) : -1;
  const std::string standIn = RuntimeStandIn("Logs");
  if (MayLandOnReadDevice(standIn) || !CreateOwnFilesFolder(standIn)) return -1;
  const int fd = make(standIn, path);
  if (fd < 0) return -1;
  const std::string first = "The log goes on here: " + why + ".\n";
  (void)!::write(fd, first.data(), first.size());
  return fd;
}

void MoveOutputOffReadDevices(LogFileMaker make, std::function<void(const std::string& path)> moved) {
  auto mutex = std::make_shared<std::mutex>();
  auto check = std::make_shared<std::function<void()>>([=, make = std::move(make), moved = std::move(moved)] {
    std::lock_guard lock(*mutex);
    std::optional<std::string> folder;
    for (const int fd : {STDERR_FILENO, STDOUT_FILENO}) {
      const auto written = FolderOfOutput(fd);
      if (written && MayLandOnReadDevice(*written)) folder = written;
    }
    if (!folder) return;
    std::string path;
    const int fd = StartLogFile(*folder, make, path);
    if (fd < 0) {
      const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (nowhere >= 0) {
        SendOutputTo(nowhere);
        ::close(nowhere);
      }
      return;
    }
    SendOutputTo(fd);
    ::close(fd);
    if (moved) moved(path);
  });
  WhenDeviceRead([check] { (*check)(); });
  // A device read before the watch started counts too.
  (*check)();
}

}  // namespace foundation
