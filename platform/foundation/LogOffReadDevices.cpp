#include "LogOffReadDevices.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// The path the kernel holds for an open descriptor; nullopt when it has none.
std::optional<std::string> PathOfDescriptor(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof(path) - 1);
  if (length <= 0 || path[0] != '/') return std::nullopt;
  return std::string(path, static_cast<size_t>(length));
}

// The folder of the regular file a descriptor writes into; nullopt for a terminal, a pipe, a
// device or a file no longer named.
std::optional<std::string> FolderOfOutput(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink == 0) return std::nullopt;
  const auto path = PathOfDescriptor(fd);
  if (!path) return std::nullopt;
  return ParentFolder(*path);
}

bool WriteAll(int to, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(to, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Copies what the file holds past `at` to the end, moving `at` along.
void CopyOnFrom(int from, off_t& at, int to) {
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const ssize_t got = ::pread(from, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    at += got;
    if (!WriteAll(to, chunk.data(), static_cast<size_t>(got))) return;
  }
}

struct HeldLog {
  std::mutex mutex;
  bool started = false;
  bool holding = false;
  int held = -1;         // where the output goes meanwhile
  std::string heldPath;  // its name; empty for a file in memory
  int heldFolder = -1;   // the folder of a held log taken up from another run, to remove it by
  int children = -1;     // the pipe children write into while the log is held
  int startOutput = -1;  // standard output and error as they were before the hold
  int startError = -1;
  std::string folder;
  LogFileMaker make;
  std::function<void(const std::string& path)> placed;
};

// Never destroyed: it is still needed by the exit handler.
HeldLog& Held() {
  static auto* held = new HeldLog;
  return *held;
}

// Passes what children write into the pipe on to standard error, wherever that goes then.
void ForwardChildren(int from) {
  std::vector<char> chunk(16 * 1024);
  for (;;) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    WriteAll(STDERR_FILENO, chunk.data(), static_cast<size_t>(got));
  }
  ::close(from);
}

// A file in the runtime folder outlives a crash; one in memory is the fallback.
int OpenHeldFile(std::string& path) {
  path.clear();
  const std::string standIn = RuntimeStandIn("Logs");
  if (!MayLandOnReadDevice(standIn) && CreateOwnFilesFolder(standIn)) {
    std::string name = standIn + "/start-XXXXXX.log";
    const int fd = ::mkostemps(name.data(), 4, O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      path = name;
      return fd;
    }
  }
  return ::memfd_create("Mirendale start log", MFD_CLOEXEC);
}

// Opens the held log another run of the desktop user handed over: a regular file with one name,
// "start-*.log" in the "Logs" folder of that user's private runtime folder, no link on the way,
// everything owned by that user. -1 with the reason otherwise; `folder` gets the open folder.
int OpenHandedOver(const std::string& path, int& folder, std::string& why) {
  folder = -1;
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string logs = ParentFolder(path);
  const std::string suffix = "/Mirendale/Logs";
  if (path.empty() || path[0] != '/' || name.rfind("start-", 0) != 0 || name.size() < 10 ||
      name.compare(name.size() - 4, 4, ".log") != 0 || logs.size() < suffix.size() ||
      logs.compare(logs.size() - suffix.size(), suffix.size(), suffix) != 0) {
    why = "not a held log's name";
    return -1;
  }
  const uid_t user = DesktopUserId();
  folder = ::open(logs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  int runtime = folder >= 0 ? ::openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  int fd = -1;
  struct stat logsInfo {};
  struct stat runtimeInfo {};
  struct stat info {};
  if (folder < 0 || runtime < 0) {
    why = "its folder cannot be opened";
  } else if (PathOfDescriptor(folder).value_or("") + "/" + name != path) {
    why = "its path is not the folder's own (a link on the way)";
  } else if (::fstat(folder, &logsInfo) != 0 || ::fstat(runtime, &runtimeInfo) != 0 || logsInfo.st_uid != user ||
             runtimeInfo.st_uid != user || (logsInfo.st_mode & 022) != 0 || (runtimeInfo.st_mode & 077) != 0) {
    why = "its folders are not the desktop user's private runtime folder";
  } else if ((fd = ::openat(folder, name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) < 0) {
    why = "it cannot be opened";
  } else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != user) {
    why = "not a file of the desktop user's own";
    ::close(fd);
    fd = -1;
  }
  if (runtime >= 0) ::close(runtime);
  if (fd < 0 && folder >= 0) {
    ::close(folder);
    folder = -1;
  }
  return fd;
}

}  // namespace

int StartLogFile(const std::string& logFolder, const LogFileMaker& make, std::string& path) {
  const std::string why = WhyOnReadDevice(logFolder);
  if (why.empty()) return CreateLogFolder(logFolder) ? make(logFolder, path) : -1;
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

bool HoldLogUntilFirstRead(const std::string& logFolder, LogFileMaker make,
                           std::function<void(const std::string& path)> placed, const std::string& handedOver,
                           std::string* why) {
  HeldLog& log = Held();
  {
    std::lock_guard lock(log.mutex);
    if (log.started) return false;
    std::string path = handedOver;
    std::string refused;
    int held = handedOver.empty() ? -1 : OpenHandedOver(handedOver, log.heldFolder, refused);
    if (!handedOver.empty() && why != nullptr) *why = refused;
    if (held < 0) held = OpenHeldFile(path);
    if (held < 0) return false;
    log.startOutput = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    log.startError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    log.started = true;
    log.held = held;
    log.heldPath = path;
    log.folder = logFolder;
    log.make = std::move(make);
    log.placed = std::move(placed);
    log.holding = true;
    SendOutputTo(held);
    // The log is read line by line while the process runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  }
  WhenDeviceRead(PlaceHeldLog);
  std::atexit(PlaceHeldLog);
  // A device read before the hold counts too.
  if (!DevicesRead().empty()) PlaceHeldLog();
  return true;
}

void PlaceHeldLog() {
  HeldLog& log = Held();
  std::string path;
  std::function<void(const std::string&)> placed;
  {
    std::lock_guard lock(log.mutex);
    if (!log.holding) return;
    log.holding = false;
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = StartLogFile(log.folder, log.make, path);
    const int to = fd >= 0 ? fd : log.startError;
    off_t copied = 0;
    CopyOnFrom(log.held, copied, to);
    if (fd >= 0) {
      SendOutputTo(fd);
    } else {
      if (log.startOutput >= 0) ::dup2(log.startOutput, STDOUT_FILENO);
      if (log.startError >= 0) ::dup2(log.startError, STDERR_FILENO);
    }
    // Lines written while the first part was copied.
    CopyOnFrom(log.held, copied, to);
    ::close(log.held);
    if (log.heldFolder >= 0) {
      ::unlinkat(log.heldFolder, log.heldPath.substr(log.heldPath.rfind('/') + 1).c_str(), 0);
      ::close(log.heldFolder);
    } else if (!log.heldPath.empty()) {
      ::unlink(log.heldPath.c_str());
    }
    // The children's pipe stays: a child may be starting with it right now.
    for (const int start : {log.startOutput, log.startError})
      if (start >= 0) ::close(start);
    if (fd < 0) return;
    ::close(fd);
    placed = log.placed;
  }
  if (placed) placed(path);
}

std::string HeldLogToHandOver() {
  HeldLog& log = Held();
  std::lock_guard lock(log.mutex);
  return log.holding ? log.heldPath : std::string();
}

void LeaveHeldLog() {
  HeldLog& log = Held();
  std::lock_guard lock(log.mutex);
  log.holding = false;
}

int HeldLogForChildren() {
  HeldLog& log = Held();
  std::lock_guard lock(log.mutex);
  if (!log.holding) return -1;
  if (log.children < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    log.children = ends[1];
    std::thread(ForwardChildren, ends[0]).detach();
  }
  return log.children;
}

}  // namespace foundation
