#include "ProbeChild.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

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

// Children killed while they waited on a device: reaped whenever another probe starts or ends.
class LeftChildren {
 public:
  void Leave(pid_t pid) {
    std::lock_guard lock(m_Mutex);
    m_Pids.push_back(pid);
  }
  void Reap() {
    std::lock_guard lock(m_Mutex);
    std::erase_if(m_Pids, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
  }

 private:
  std::mutex m_Mutex;
  std::vector<pid_t> m_Pids;
};

LeftChildren& Left() {
  static auto* left = new LeftChildren();  // outlives every probe, even at exit
  return *left;
}

}  // namespace

std::unique_ptr<ProbeChild> ProbeChild::Start(const std::string& devicePath) {
  Left().Reap();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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
  return std::unique_ptr<ProbeChild>(new ProbeChild(pid, pipeFds[0]));
}

ProbeChild::~ProbeChild() {
  ::close(m_Fd);
  if (::waitpid(m_Pid, nullptr, WNOHANG) != 0) return;
  ::kill(m_Pid, SIGKILL);
  Left().Leave(m_Pid);
}

bool ProbeChild::ReadAvailable() {
  char buffer[4096];
  while (!m_Ended) {
    ssize_t got = ::read(m_Fd, buffer, sizeof buffer);
    if (got > 0) {
      if (m_Output.size() < kOutputLimit) m_Output.append(buffer, std::min(static_cast<size_t>(got), kOutputLimit - m_Output.size()));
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
