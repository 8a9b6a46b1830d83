/*
 * Starts a reader program, looks at its memory and processor time through /proc, and ends it with
 * a kill and a wait. Start wraps the spawned child in a ReaderProcess that owns its pid and pidfd.
 * From then on reaped_ says whether the pid may still be used, because its number can go to
 * another process after the wait. A refused start and a "not confined" exit both go through Tell,
 * which keeps one record for the whole process.
 */
#include "ReaderProcess.h"

#include "ReaderWire.h"
#include "RightlessSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace {

// The least time between two looks at the peak: a call 4 ms after the last look returns without
// opening /proc.
constexpr std::chrono::milliseconds kPeakEvery{10};

struct ProgramFaults {
  std::mutex mutex;
  std::function<void(const ProgramFault&)> listener;
  std::set<std::pair<std::string, ProgramFault::Kind>> told;
};

ProgramFaults& Faults() {
  // Never destroyed: a reader may end as the process exits.
  static ProgramFaults* faults = new ProgramFaults;
  return *faults;
}

// The listener is copied under the lock and called after it, so that it may itself call
// TellProgramFaultsTo without a deadlock.
void Tell(const ProgramFault& fault) {
  std::function<void(const ProgramFault&)> listener;
  {
    ProgramFaults& faults = Faults();
    const std::lock_guard lock(faults.mutex);
    // The key is the program and the kind, not the reason: the same fault with another reason
    // stays untold.
    if (!faults.told.emplace(fault.program, fault.kind).second) return;
    listener = faults.listener;
  }
  if (listener)
    listener(fault);
  else
    std::fprintf(stderr, "%s\n", fault.Words().c_str());
}

// Why a program this system started exits "not confined", as far as this process can see.
std::string WhyNotConfined() {
  if (SpawnsRunAsRoot()) return "it would run as root: the kernel gives it neither a user nor a user namespace of its own";
  if (access("/proc/self/status", R_OK) != 0) return "the proc file system is not mounted";
  if (access("/proc/sys/kernel/seccomp/actions_avail", R_OK) != 0) return "the kernel has no system-call filters";
  return "it could not give up its rights, take its limits or put on its system-call filter";
}

}  // namespace

std::string ProgramFault::Words() const {
  if (kind == Kind::notConfined) return program + " cannot run, it could not confine itself: " + reason;
  return program + " cannot be started: " + reason;
}

void TellProgramFaultsTo(std::function<void(const ProgramFault&)> listener) {
  ProgramFaults& faults = Faults();
  const std::lock_guard lock(faults.mutex);
  faults.listener = std::move(listener);
}

std::optional<ReaderProcess> ReaderProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                                                  int socketFd, int answerFd, const Options& options) {
  // The pointers borrow the callers' strings, which outlive the spawn call; the null ends the
  // list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const Spawned spawned = SpawnWithoutRights({program.c_str(), argv.data(), socketFd, answerFd, options.mostThreads});
  if (spawned.pid < 0) {
    if (spawned.programRefused) Tell({program, ProgramFault::Kind::cannotStart, std::strerror(spawned.error)});
    return std::nullopt;
  }
  return ReaderProcess(program, spawned.pid, spawned.pidfd);
}

ReaderProcess::ReaderProcess(ReaderProcess&& other) noexcept
    : program_(std::move(other.program_)),
      pid_(other.pid_),
      pidfd_(other.pidfd_),
      killed_(other.killed_),
      reaped_(other.reaped_),
      peakBytes_(other.peakBytes_),
      peakNoted_(other.peakNoted_) {
  // The source counts as reaped, so its destructor neither kills nor waits for the child that now
  // belongs to this object.
  other.pid_ = -1;
  other.pidfd_ = -1;
  other.reaped_ = true;
}

ReaderProcess::~ReaderProcess() {
  // The kill comes before the wait, which would otherwise last until the process ended by itself.
  // The pidfd is closed last because Kill signals through it.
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
  // When no VmHWM line is found, as for a process that has ended but is not reaped, kib stays 0
  // and the maximum below keeps the earlier peak. A line of 2048 kB gives 2097152 bytes.
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  peakBytes_ = std::max<uint64_t>(peakBytes_, kib * 1024);
}

std::optional<ProcessorTimes> TaskProcessorTimes(const char* schedstatPath) {
  FILE* stat = std::fopen(schedstatPath, "re");
  if (stat == nullptr) return std::nullopt;
  unsigned long long running = 0, waiting = 0;
  const int read = std::fscanf(stat, "%llu %llu", &running, &waiting);
  std::fclose(stat);
  // Both numbers, in nanoseconds, must be there; a partial read gives no times at all.
  if (read != 2) return std::nullopt;
  return ProcessorTimes{std::chrono::nanoseconds(running), std::chrono::nanoseconds(waiting)};
}

std::optional<ProcessorTimes> ReaderProcess::TimesOnProcessors() const {
  if (reaped_ || pid_ < 0) return std::nullopt;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid_));
  return TaskProcessorTimes(path);
}

void ReaderProcess::Kill() {
  if (reaped_ || pidfd_ < 0) return;
  // Read before the signal, as the memory lines go from the status file once the process has
  // ended.
  NotePeak(true);
  killed_ = true;
  syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

ReaderProcess::End ReaderProcess::Reap() {
  End end;
  // A second call, or one on a moved-from object, gets a default End and waits for nothing.
  if (reaped_) return end;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  // Set even when waitpid failed, so that neither the destructor nor a later call uses this pid
  // again.
  reaped_ = true;
  end.peakBytes = peakBytes_;
  if (got != pid_) return end;
  end.status = status;
  // A kill that came after the process had ended anyway changes nothing.
  end.killedHere = killed_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status) && WEXITSTATUS(status) == reader_wire::kNotConfinedExit)
    Tell({program_, ProgramFault::Kind::notConfined, WhyNotConfined()});
  return end;
}

// Descriptors 0 to 4 are moved to the lowest free number from 5 up: 3 becomes 5 if that is free,
// while 7 stays 7. A negative one passes through with errno untouched, so the caller still sees
// why its own call failed.
int DescriptorAbove4(int fd) {
  if (fd < 0 || fd > reader_wire::kAnswerFd) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, reader_wire::kAnswerFd + 1);
  // The move's failure is what the caller reports, not the close's.
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}
