#include "ProbeChild.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "LeftChildren.h"
#include "UdevProperties.h"

extern char** environ;

namespace diskarbitration {
namespace {

// The tool prints a few short lines; more than this is not its output.
constexpr size_t kOutputLimit = 64 * 1024;

// An ordinary user's PATH may not hold the system folders.
const char* BlkidTool() {
  for (const char* path : {"/usr/sbin/blkid", "/sbin/blkid"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "blkid";
}

}  // namespace

std::unique_ptr<ProbeChild> ProbeChild::Start(const std::string& devicePath) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Whatever else is open here, even without close-on-exec (a library's, a test runner's log):
  // a child held by a device would hold it as long.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Low-level probe of the device itself: no cache, read only.
  const char* tool = BlkidTool();
  std::string toolName = tool;
  char probeFlag[] = "-p";
  char outputFlag[] = "-o";
  char udevFormat[] = "udev";
  char endOfOptions[] = "--";
  std::string path = devicePath;
  char* argv[] = {toolName.data(), probeFlag, outputFlag, udevFormat, endOfOptions, path.data(), nullptr};
  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return nullptr;
  }
  ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<ProbeChild>(
      new ProbeChild(pid, pipeFds[0], static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))));
}

ProbeChild::~ProbeChild() {
  ::close(m_Fd);
  if (Reaped()) return;
  Kill();
  LeaveChild(m_Pid, m_PidFd);
}

void ProbeChild::Kill() {
  // Not yet reaped: the number is still this child's.
  if (!m_Reaped) ::kill(m_Pid, SIGKILL);
}

bool ProbeChild::Reaped() {
  if (!m_Reaped && ::waitpid(m_Pid, nullptr, WNOHANG) != 0) {
    m_Reaped = true;
    if (m_PidFd >= 0) ::close(m_PidFd);
    m_PidFd = -1;
  }
  return m_Reaped;
}

bool ProbeChild::ReadAvailable() {
  char buffer[4096];
  while (!m_Ended) {
    ssize_t got = ::read(m_Fd, buffer, sizeof buffer);
    if (got > 0) {
      if (m_Output.size() < kOutputLimit)
        m_Output.append(buffer, std::min(static_cast<size_t>(got), kOutputLimit - m_Output.size()));
    } else if (got == 0) {
      m_Ended = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else if (errno != EINTR) {
      m_Ended = true;
      m_Output.clear();
    }
  }
  return m_Ended;
}

ProbeTags ProbeChild::Tags() const { return m_Ended ? TagsFromUdevProperties(m_Output) : ProbeTags(); }

}  // namespace diskarbitration
