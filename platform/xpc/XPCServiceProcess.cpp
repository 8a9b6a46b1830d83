#include "XPCServiceProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

// How long ending a service waits for the process to be gone.
constexpr int kEndWaitMs = 2000;

std::string ProcFolder(pid_t pid) { return "/proc/" + std::to_string(pid); }

// Readable once the process has ended (a zombie included).
bool Ended(int pidfd, int waitMs) {
  pollfd watched{pidfd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&watched, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

// The process's owner is our effective user, and its executable's device and inode.
bool OwnExecutable(pid_t pid, struct stat& executable) {
  struct stat folder {};
  return ::stat(ProcFolder(pid).c_str(), &folder) == 0 && folder.st_uid == ::geteuid() &&
         ::stat((ProcFolder(pid) + "/exe").c_str(), &executable) == 0;
}

}  // namespace

XPCServiceProcess::XPCServiceProcess(pid_t pid, int pidfd, dev_t device, ino_t inode)
    : pid_(pid), pidfd_(pidfd), device_(device), inode_(inode) {}

XPCServiceProcess::~XPCServiceProcess() { ::close(pidfd_); }

std::shared_ptr<XPCServiceProcess> XPCServiceProcess::Hold(pid_t pid) {
  if (pid <= 0 || pid == ::getpid()) return nullptr;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return nullptr;
  struct stat executable {};
  // Read while the pidfd shows the process alive: what /proc said was about this process.
  if (!OwnExecutable(pid, executable) || Ended(pidfd, 0)) {
    ::close(pidfd);
    return nullptr;
  }
  return std::shared_ptr<XPCServiceProcess>(new XPCServiceProcess(pid, pidfd, executable.st_dev, executable.st_ino));
}

std::shared_ptr<XPCServiceProcess> XPCServiceProcess::Started(pid_t pid) { return Hold(pid); }

std::shared_ptr<XPCServiceProcess> XPCServiceProcess::Greeted(pid_t pid, int socketFd, const std::string& executable) {
  std::shared_ptr<XPCServiceProcess> held = Hold(pid);
  if (!held) return nullptr;
  // The greeter still holds its end of the connection, so the number named it when the pidfd
  // was opened, not a process that took the number over since.
  pollfd connection{socketFd, POLLRDHUP, 0};
  if (::poll(&connection, 1, 0) != 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return nullptr;
  struct stat expected {};
  if (::stat(executable.c_str(), &expected) == 0 && expected.st_dev == held->device_ && expected.st_ino == held->inode_)
    return held;
  // A service started before its executable was replaced on disk runs the earlier file.
  std::error_code unreadable;
  const std::filesystem::path running = std::filesystem::read_symlink(ProcFolder(pid) + "/exe", unreadable);
  const std::filesystem::path path = std::filesystem::weakly_canonical(executable, unreadable);
  if (!path.empty() && running.native() == path.native() + " (deleted)") return held;
  return nullptr;
}

bool XPCServiceProcess::gone() const { return Ended(pidfd_, 0); }

bool XPCServiceProcess::end() const {
  if (Ended(pidfd_, 0)) return true;
  struct stat executable {};
  const bool same = OwnExecutable(pid_, executable) && executable.st_dev == device_ && executable.st_ino == inode_;
  // Checked after /proc was read: alive now, the process /proc described was this one.
  if (Ended(pidfd_, 0)) return true;
  if (!same) return false;
  if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) return false;
  // Only once it is gone has it written its last byte: the caller may then clear up after it.
  return Ended(pidfd_, kEndWaitMs);
}
