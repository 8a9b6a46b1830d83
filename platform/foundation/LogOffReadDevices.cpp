#include "LogOffReadDevices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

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

void MoveLogOffReadDevices(const std::string& logFolder, LogFileMaker make,
                           std::function<void(const std::string& path)> moved) {
  auto mutex = std::make_shared<std::mutex>();
  auto done = std::make_shared<bool>(false);
  auto check = std::make_shared<std::function<void()>>([=, make = std::move(make), moved = std::move(moved)] {
    std::lock_guard lock(*mutex);
    if (*done || !MayLandOnReadDevice(logFolder)) return;
    *done = true;
    std::string path;
    const int fd = StartLogFile(logFolder, make, path);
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
  // A device read before the log started counts too.
  (*check)();
}

}  // namespace foundation
