/*
 * Works out from a file's name alone which process a socket or lock belongs to, and deletes those
 * whose process has ended. The pid after the "@" is the only link between file and owner, so a
 * name without one is left alone. The sweep then tests the two kinds differently: a socket must
 * refuse a connection, a lock must be free to take. Where a check fails or can't be made, the file
 * stays.
 */
#include "XPCInstanceFiles.h"

#include "XPCRuntime.h"
#include "XPCSocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr std::string_view kLockSuffix = ".lock";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The process a service name is the own of ("<name>@<pid>"); 0 for any other name.
pid_t ownerOf(const std::string& serviceName) {
  if (!xpcIsValidServiceName(serviceName)) return 0;
  const size_t at = serviceName.rfind('@');
  if (at == std::string::npos) return 0;
  const char* first = serviceName.data() + at + 1;
  const char* last = serviceName.data() + serviceName.size();
  long long pid = 0;
  const auto [stop, failure] = std::from_chars(first, last, pid);
  // What follows the "@" must be a plain decimal to its last character: "a@42" gives 42, while
  // "a@42x", "a@-1" and "a@042" give 0. The name check above has ruled out an empty instance, so
  // *first can be read.
  if (failure != std::errc{} || stop != last || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || *first == '0')
    return 0;
  return static_cast<pid_t>(pid);
}

// Signal 0 only tests for existence. EPERM means the process is there under another user, so ESRCH
// alone counts as gone.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A socket file that refuses connections: nothing listens at it.
bool nobodyListens(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, so that a full backlog fails with EAGAIN instead of stalling the sweep; that
  // counts as somebody listening.
  XPCSocket probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return false;
  return ::connect(probe.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
}

// Removed while held, so that no start is between its lock and its socket.
void removeLockNobodyHolds(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  // Closing the descriptor also drops the lock, so the unlink has to come first.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  ::close(fd);
}

}  // namespace

std::string xpcServiceLockPath(const std::string& folder, const std::string& serviceName) {
  return folder + "/" + serviceName + std::string(kLockSuffix);
}

std::vector<std::string> xpcInstanceFilesOf(const std::string& socketPath, pid_t starter) {
  const size_t slash = socketPath.rfind('/');
  if (slash == std::string::npos || !endsWith(socketPath, kSocketSuffix)) return {};
  const std::string name = socketPath.substr(slash + 1, socketPath.size() - slash - 1 - kSocketSuffix.size());
  if (starter <= 0 || ownerOf(name) != starter) return {};
  return {socketPath, xpcServiceLockPath(socketPath.substr(0, slash), name)};
}

void xpcRemoveStaleInstanceFiles(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view file = entry->d_name;
    const bool socket = endsWith(file, kSocketSuffix);
    if (!socket && !endsWith(file, kLockSuffix)) continue;
    const size_t suffix = socket ? kSocketSuffix.size() : kLockSuffix.size();
    const pid_t owner = ownerOf(std::string(file.substr(0, file.size() - suffix)));
    if (owner == 0 || owner == self || !processGone(owner)) continue;
    const std::string path = folder + "/" + std::string(file);
    struct stat info {};
    // lstat doesn't follow links, so a symlink named like a socket is neither probed nor removed.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (socket && S_ISSOCK(info.st_mode) && nobodyListens(path)) ::unlink(path.c_str());
    if (!socket) removeLockNobodyHolds(path);
  }
}
