#include "XPCServiceLauncher.h"

#include "MallocTunables.h"
#include "XPCInstanceFiles.h"
#include "XPCRuntime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kInheritedListenFd = 3;
// A service that starts under a loaded machine (or a sanitizer) may take a while to greet.
constexpr int kHelloTimeoutMs = 30000;

// How long a client waits for a service that serves as many connections as it may: the
// service closes those that send nothing (XPCServerSession.h) well within it.
constexpr auto kBusyPatience = std::chrono::seconds(30);
constexpr auto kBusyRetry = std::chrono::milliseconds(100);
constexpr auto kLockRetry = std::chrono::milliseconds(20);

// The service processes this process started, by the socket path they listen at.
std::mutex gStartedMutex;
std::map<std::string, std::shared_ptr<XPCServiceProcess>> gStarted;

// Connects and waits for the service's greeting. A listener that is still there but dying (its
// backlog takes the connection, then closes) counts as nobody listening; one that answers busy
// is a live service, waited for until the patience runs out (`busy` then set): its socket is
// never taken from it. An attempt called off fails with ECANCELED. `greeter` receives the process
// that greeted.
XPCSocket connectToLiveService(const std::string& path, const XPCConnectAbort& abort, int& failure, bool& busy,
                               pid_t& greeter) {
  busy = false;
  const auto deadline = std::chrono::steady_clock::now() + kBusyPatience;
  for (;;) {
    XPCSocket socket = connectXPCSocket(path, failure);
    if (!socket) return {};
    const XPCConnectAbort::Wait waited = abort.waitReadable(socket.fd(), kHelloTimeoutMs);
    if (waited == XPCConnectAbort::Wait::calledOff) {
      failure = ECANCELED;
      return {};
    }
    const XPCGreeting greeting =
        waited == XPCConnectAbort::Wait::ready ? awaitXPCGreeting(socket.fd(), 0, &greeter) : XPCGreeting::none;
    if (greeting == XPCGreeting::hello) return socket;
    if (greeting == XPCGreeting::none) {
      failure = ECONNRESET;
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      failure = EBUSY;
      busy = true;
      return {};
    }
    if (abort.waitReadable(-1, static_cast<int>(kBusyRetry.count())) == XPCConnectAbort::Wait::calledOff) {
      failure = ECANCELED;
      return {};
    }
  }
}

// The file lock is held while the descriptor is open. Another client holds it while the service
// it started greets; the wait for it can be called off (errno ECANCELED then).
class LockFile {
 public:
  LockFile(const std::string& path, const XPCConnectAbort& abort)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int failure = errno;
      if (failure == EWOULDBLOCK &&
          abort.waitReadable(-1, static_cast<int>(kLockRetry.count())) != XPCConnectAbort::Wait::calledOff)
        continue;
      if (failure == EINTR) continue;
      ::close(fd_);
      fd_ = -1;
      errno = failure == EWOULDBLOCK ? ECANCELED : failure;
      return;
    }
  }
  ~LockFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::vector<std::string> serviceEnvironment(pid_t starter, const XPCEnvironment& environment) {
  std::vector<std::string> variables;
  auto ours = [](const char* entry, const char* name) {
    size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
  };
  for (const std::string& entry : environment.variables) {
    if (ours(entry.c_str(), kXPCListenFdVariable) || ours(entry.c_str(), kXPCParentPidVariable) ||
        ours(entry.c_str(), kMallocTunablesVariable))
      continue;
    variables.push_back(entry);
  }
  variables.push_back(std::string(kMallocTunablesVariable) + "=" +
                      TunablesWithHugePageMalloc(environment.Find(kMallocTunablesVariable)));
  variables.push_back(std::string(kXPCListenFdVariable) + "=" + std::to_string(kInheritedListenFd));
  variables.push_back(std::string(kXPCParentPidVariable) + "=" + std::to_string(starter));
  return variables;
}

std::atomic<int (*)()> gServiceOutput{nullptr};

// Starts the executable with the listening socket as descriptor 3, held from its start; a detached
// thread reaps it.
std::shared_ptr<XPCServiceProcess> spawnService(const std::string& executable, const XPCSocket& listener,
                                                const XPCEnvironment& environment, std::string& error) {
  // A descriptor above the target keeps dup2 from being a no-op that would leave close-on-exec set.
  XPCSocket inherited(::fcntl(listener.fd(), F_DUPFD_CLOEXEC, kInheritedListenFd + 1));
  if (!inherited) {
    error = std::string("cannot pass the socket: ") + std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inherited.fd(), kInheritedListenFd);
  const auto output = gServiceOutput.load();
  if (const int fd = output != nullptr ? output() : -1; fd > STDERR_FILENO) {
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  }
  // Nothing else of this process's (a test runner's log, a descriptor opened without close-on-exec)
  // stays open for as long as the service lives.
  posix_spawn_file_actions_addclosefrom_np(&actions, kInheritedListenFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> variables = serviceEnvironment(::getpid(), environment);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = executable;
  char* argv[] = {program.data(), nullptr};

  pid_t pid = -1;
  int rc = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    error = "cannot start " + executable + ": " + std::strerror(rc);
    return nullptr;
  }
  // Held before the reaper can let its number go to another process.
  std::shared_ptr<XPCServiceProcess> started = XPCServiceProcess::Started(pid);
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  if (!started) {
    ::kill(pid, SIGKILL);
    error = "cannot hold the started " + executable;
  }
  return started;
}

}  // namespace

void xpcSetServiceOutput(int (*output)()) { gServiceOutput = output; }

XPCServiceConnection connectToXPCService(const std::string& serviceName, const XPCConnectAbort* abort,
                                         const XPCEnvironment* environment) {
  static const XPCConnectAbort never;
  const XPCConnectAbort& calling = abort ? *abort : never;
  const XPCEnvironment own = environment ? XPCEnvironment{} : XPCEnvironment::Current();
  const XPCEnvironment& variables = environment ? *environment : own;
  XPCServiceConnection result;
  if (!xpcIsValidServiceName(serviceName)) {
    result.error = "invalid service name \"" + serviceName + "\"";
    return result;
  }
  std::string folder = xpcRuntimeDirectory(result.error, variables);
  if (folder.empty()) return result;
  const std::string& socketPath = result.socketPath = xpcServiceSocketPath(folder, serviceName);
  const std::string executable = xpcServiceExecutable(serviceName, variables);
  pid_t greeter = 0;
  int failure = 0;
  bool busy = false;
  // Connected, or nothing further to try: a live service that is busy, or an attempt called off.
  auto settled = [&] {
    if (result.socket) {
      result.process = XPCServiceProcess::Greeted(greeter, result.socket.fd(), executable);
      return true;
    }
    if (busy)
      result.error = serviceName + " is alive but serves no further connection";
    else if (failure == ECANCELED)
      result.error = "connecting to " + serviceName + " was called off";
    return busy || failure == ECANCELED;
  };
  result.socket = connectToLiveService(socketPath, calling, failure, busy, greeter);
  if (settled()) return result;

  LockFile lock(xpcServiceLockPath(folder, serviceName), calling);
  if (!lock.held()) {
    result.error = "cannot lock " + serviceName + ": " + std::strerror(errno);
    return result;
  }
  result.socket = connectToLiveService(socketPath, calling, failure, busy, greeter);
  if (settled()) return result;

  if (executable.empty() || ::access(executable.c_str(), X_OK) != 0) {
    result.error = "no executable for " + serviceName + " (" + executable + ")";
    return result;
  }
  // What services of processes that have ended left behind goes before this one is added.
  xpcRemoveStaleInstanceFiles(folder);
  XPCSocket listener = listenXPCSocket(socketPath, failure);
  if (!listener) {
    result.error = "cannot listen at " + socketPath + ": " + std::strerror(failure);
    return result;
  }
  std::shared_ptr<XPCServiceProcess> started = spawnService(executable, listener, variables, result.error);
  if (!started) {
    ::unlink(socketPath.c_str());
    return result;
  }
  {
    std::lock_guard lock(gStartedMutex);
    gStarted[socketPath] = started;
  }
  result.process = started;
  // Connecting before our copy of the listener closes lands in its backlog even if the
  // service has not reached its accept loop yet.
  result.socket = connectToLiveService(socketPath, calling, failure, busy, greeter);
  if (!result.socket) result.error = "cannot connect to " + socketPath + ": " + std::strerror(failure);
  return result;
}

std::shared_ptr<XPCServiceProcess> xpcStartedService(const std::string& socketPath) {
  std::lock_guard lock(gStartedMutex);
  const auto found = gStarted.find(socketPath);
  return found != gStarted.end() ? found->second : nullptr;
}

bool xpcServiceAnswers(const std::string& socketPath, const XPCServiceProcess* process, int timeoutMs) {
  // A stopped service's backlog fills and then holds a connect: the connect and the greeting
  // share the one limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int failure = 0;
  XPCSocket socket = connectXPCSocket(socketPath, failure, timeoutMs);
  if (!socket) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pid_t greeter = 0;
  if (awaitXPCGreeting(socket.fd(), std::max<int>(static_cast<int>(left.count()), 0), &greeter) == XPCGreeting::none)
    return false;
  return process == nullptr || greeter == process->pid();
}
