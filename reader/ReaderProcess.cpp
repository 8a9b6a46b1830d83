#include "ReaderProcess.h"

#include "ReaderWire.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::chrono::milliseconds kPeakEvery{10};

// posix_spawn's file actions and attributes, released whatever happens.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  bool Prepare(int socketFd, int answerFd) {
    // The two descriptors lie above the ones they become, so that neither dup2 overwrites the other.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    return posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, socketFd, reader_wire::kSocketFd) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, answerFd, reader_wire::kAnswerFd) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions, reader_wire::kAnswerFd + 1) == 0 &&
           // The callers' threads block signals (the service awaits its end signals on a thread of
           // its own) and may ignore SIGPIPE: the reader starts with neither.
           posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
           posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
};

}  // namespace

std::optional<ReaderProcess> ReaderProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                                                  int socketFd, int answerFd) {
  if (socketFd <= reader_wire::kAnswerFd || answerFd <= reader_wire::kAnswerFd) return std::nullopt;
  SpawnSetup setup;
  if (!setup.Prepare(socketFd, answerFd)) return std::nullopt;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char* environment[] = {nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environment) != 0) {
    return std::nullopt;
  }
  // Nobody else reaps this process, so its number is still its own here.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return std::nullopt;
  }
  fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return ReaderProcess(pid, pidfd);
}

ReaderProcess::ReaderProcess(ReaderProcess&& other) noexcept
    : pid_(other.pid_),
      pidfd_(other.pidfd_),
      killed_(other.killed_),
      reaped_(other.reaped_),
      peakBytes_(other.peakBytes_),
      peakNoted_(other.peakNoted_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
  other.reaped_ = true;
}

ReaderProcess::~ReaderProcess() {
  if (!reaped_) {
    Kill();
    Reap();
  }
  if (pidfd_ >= 0) close(pidfd_);
}

void ReaderProcess::NotePeak(bool now) {
  if (reaped_ || pid_ < 0) return;
  const auto at = std::chrono::steady_clock::now();
  if (!now && at - peakNoted_ < kPeakEvery) return;
  peakNoted_ = at;
  // Not reaped: the number is still this process's child's.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid_));
  FILE* status = std::fopen(path, "re");
  if (status == nullptr) return;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  peakBytes_ = std::max<uint64_t>(peakBytes_, kib * 1024);
}

std::optional<std::chrono::milliseconds> ReaderProcess::WaitedForProcessor() const {
  if (reaped_ || pid_ < 0) return std::nullopt;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid_));
  FILE* stat = std::fopen(path, "re");
  if (stat == nullptr) return std::nullopt;
  unsigned long long running = 0, waiting = 0;
  const int read = std::fscanf(stat, "%llu %llu", &running, &waiting);
  std::fclose(stat);
  if (read != 2) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(waiting));
}

void ReaderProcess::Kill() {
  if (reaped_ || pidfd_ < 0) return;
  NotePeak(true);
  killed_ = true;
  syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

ReaderProcess::End ReaderProcess::Reap() {
  End end;
  if (reaped_) return end;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  reaped_ = true;
  end.peakBytes = peakBytes_;
  if (got != pid_) return end;
  end.status = status;
  // A kill that came after the process had ended anyway changes nothing.
  end.killedHere = killed_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return end;
}
