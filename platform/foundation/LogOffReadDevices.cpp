#include "LogOffReadDevices.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "FolderDevice.h"
#include "ReadDevices.h"
#include "RuntimeFolder.h"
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

bool SameFile(int one, int other) {
  struct stat a {};
  struct stat b {};
  return ::fstat(one, &a) == 0 && ::fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies what the file holds past `at`, up to `end`, moving `at` along.
void CopyUpTo(int from, off_t& at, off_t end, int to) {
  std::vector<char> chunk(64 * 1024);
  while (at < end) {
    const size_t want = static_cast<size_t>(std::min<off_t>(end - at, static_cast<off_t>(chunk.size())));
    const ssize_t got = ::pread(from, chunk.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    at += got;
    if (!WriteAll(to, chunk.data(), static_cast<size_t>(got))) return;
  }
}

// A held log's taken-up part is a few KiB of start lines; more is none of this run's business.
constexpr off_t kHandedOverLimit = 1 << 20;

struct HeldLog {
  std::mutex mutex;
  bool started = false;
  bool holding = false;
  int held = -1;         // where the output goes meanwhile
  std::string heldPath;  // its name; empty for a file in memory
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

// The "Logs" folders of the desktop user's own runtime folder a held log may be handed over in:
// the session folder, what the runtime folder rule gives that user and, for the user's own run,
// the runtime folder its environment names. Never a folder merely named so elsewhere (the home,
// perhaps the disk about to be recovered).
std::vector<std::string> HandOverFolders(uid_t user) {
  std::vector<std::string> folders = {"/run/user/" + std::to_string(user) + "/Mirendale/Logs",
                                      RuntimeFolderFor("", user) + "/Logs"};
  if (::geteuid() == user) folders.push_back(RuntimeFolder() + "/Logs");
  return folders;
}

// Opens the held log another run of the desktop user handed over: a regular file with one name,
// "start-*.log" in the "Logs" folder of that user's private runtime folder in memory, no link on
// the way, everything owned by that user. -1 with the reason otherwise; `folder` gets the open
// folder.
int OpenHandedOver(const std::string& path, int& folder, std::string& why) {
  folder = -1;
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string logs = ParentFolder(path);
  if (path.empty() || path[0] != '/' || name.rfind("start-", 0) != 0 || name.size() < 10 ||
      name.compare(name.size() - 4, 4, ".log") != 0) {
    why = "not a held log's name";
    return -1;
  }
  const uid_t user = DesktopUserId();
  const std::vector<std::string> allowed = HandOverFolders(user);
  if (std::find(allowed.begin(), allowed.end(), logs) == allowed.end()) {
    why = "not in the desktop user's runtime folder";
    return -1;
  }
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
  } else if (!InMemory(folder)) {
    why = "its folder is not in memory";
  } else if ((fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) < 0) {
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

// Copies the handed-over log into this run's own held log, as it was when taken up and at most
// its first mebibyte, then removes it: this run writes nothing into a file of the user's.
void TakeUp(const std::string& path, int given, int folder, int held) {
  const off_t size = SizeOfLog(given);
  off_t copied = 0;
  CopyUpTo(given, copied, std::min(size, kHandedOverLimit), held);
  if (copied < size) {
    const std::string cut = "\n[The held log " + path + " was cut here: " + std::to_string(copied) + " of its " +
                            std::to_string(size) + " bytes taken up.]\n";
    WriteAll(held, cut.data(), cut.size());
  }
  ::close(given);
  ::unlinkat(folder, path.substr(path.rfind('/') + 1).c_str(), 0);
  ::close(folder);
}

}  // namespace

off_t SizeOfLog(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_size : 0;
}

off_t CopyLogSoFar(int from, off_t at, int to) {
  if (SameFile(from, to)) return at;
  CopyUpTo(from, at, SizeOfLog(from), to);
  return at;
}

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
    std::string path;
    const int held = OpenHeldFile(path);
    if (held < 0) return false;
    if (!handedOver.empty()) {
      std::string refused;
      int folder = -1;
      const int given = OpenHandedOver(handedOver, folder, refused);
      if (given >= 0) TakeUp(handedOver, given, folder, held);
      if (why != nullptr) *why = refused;
    }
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
    std::fflush(stdout);
    std::fflush(stderr);
    if (DevicesRead().empty()) {
      // This run cannot know which disk is about to be recovered: a log held in a file stays in
      // the runtime folder. Only one held in memory, which ends with the process, goes back where
      // the output went before, and only when that is no file.
      if (!log.heldPath.empty()) return;
      struct stat before {};
      if (log.startError >= 0 && ::fstat(log.startError, &before) == 0 && !S_ISREG(before.st_mode))
        CopyLogSoFar(log.held, 0, log.startError);
      log.holding = false;
      return;
    }
    log.holding = false;
    const int fd = StartLogFile(log.folder, log.make, path);
    if (fd < 0) {
      // The output goes on into the held log, which stays where it is.
      const std::string kept = "The log stays here: no log file could be made for " + log.folder + ".\n";
      WriteAll(log.held, kept.data(), kept.size());
      return;
    }
    off_t copied = CopyLogSoFar(log.held, 0, fd);
    SendOutputTo(fd);
    // Lines written while the first part was copied.
    CopyLogSoFar(log.held, copied, fd);
    ::close(log.held);
    log.held = -1;
    if (!log.heldPath.empty()) ::unlink(log.heldPath.c_str());
    // The children's pipe stays: a child may be starting with it right now.
    for (const int start : {log.startOutput, log.startError})
      if (start >= 0) ::close(start);
    ::close(fd);
    placed = log.placed;
  }
  if (placed) placed(path);
}

std::optional<std::string> HeldLogFolder() {
  HeldLog& log = Held();
  std::lock_guard lock(log.mutex);
  if (log.heldPath.empty() || (!log.holding && log.held < 0)) return std::nullopt;
  return ParentFolder(log.heldPath);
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
