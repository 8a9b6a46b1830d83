#include "RightlessSpawn.h"

#include "ReaderProcess.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSocketFd = 3;
constexpr int kAnswerFd = 4;
constexpr size_t kChildStackBytes = 64 * 1024;
// The child's step that takes a user of its own.
constexpr int kChangeOfUser = 2;

// What the child is told, and what it tells back through the memory it shares until its exec.
struct ChildPlan {
  const RightlessSpawn* spawn;
  int programFd;
  int devNull;
  int parentPidfd;
  bool root;
  bool ownNamespaces;
  int failedStep = 0;  // the child's step that failed, 0 when it ran the program
  int error = 0;
};
// The child's step that runs the program.
constexpr int kExec = 8;

// The kernel's struct sigaction (not the C library's), for a disposition set to its default.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};
constexpr long kKernelSigsetBytes = sizeof(uint64_t);
constexpr int kLastSignal = 64;

long Raw(long call, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) { return syscall(call, a, b, c, d, e); }

[[noreturn]] void Fail(ChildPlan& plan, int step) {
  plan.failedStep = step;
  plan.error = errno;
  syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// Every capability out of the bounding set; a process that may not drop them (no CAP_SETPCAP,
// an ordinary user's) has none to use anyway.
bool DropBoundingSet(bool mustDrop) {
  for (long cap = 0;; ++cap) {
    if (Raw(SYS_prctl, PR_CAPBSET_DROP, cap) != 0) {
      if (errno == EINVAL && cap > 0) return true;
      return errno == EPERM && cap == 0 && !mustDrop;
    }
  }
}

int Child(void* data) {
  ChildPlan& plan = *static_cast<ChildPlan*>(data);
  const RightlessSpawn& spawn = *plan.spawn;
  // The parent's handlers lie in memory shared until the exec: none may run here.
  const KernelSigaction byDefault{SIG_DFL, 0, nullptr, 0};
  for (int signal = 1; signal <= kLastSignal; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP)
      Raw(SYS_rt_sigaction, signal, reinterpret_cast<long>(&byDefault), 0, kKernelSigsetBytes);
  }
  if (!DropBoundingSet(plan.root || plan.ownNamespaces)) Fail(plan, 1);
  if (plan.root) {
    // A user and group of its own, found by no name: unique while this pid is its.
    const long id = static_cast<long>(ReaderProcess::kFirstReaderUid) + Raw(SYS_getpid);
    if (Raw(SYS_setgroups, 0, 0) != 0 || Raw(SYS_setresgid, id, id, id) != 0 || Raw(SYS_setresuid, id, id, id) != 0)
      Fail(plan, kChangeOfUser);
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (Raw(SYS_capset, reinterpret_cast<long>(&header), reinterpret_cast<long>(none)) != 0) Fail(plan, 3);
  if (Raw(SYS_prctl, PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL) != 0 && errno != EINVAL) Fail(plan, 3);
  // Threads are counted per user (per namespace in a user namespace): only a user of its own
  // makes the count its own.
  if ((plan.root || plan.ownNamespaces) && spawn.mostThreads > 0) {
    const rlimit threads{spawn.mostThreads, spawn.mostThreads};
    if (Raw(SYS_prlimit64, 0, RLIMIT_NPROC, reinterpret_cast<long>(&threads), 0) != 0) Fail(plan, 4);
  }
  if (Raw(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1) != 0) Fail(plan, 5);
  // After the change of user, which clears it; then a parent already gone is looked for.
  if (Raw(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(plan, 6);
  pollfd parent{plan.parentPidfd, POLLIN, 0};
  const timespec now{0, 0};
  if (Raw(SYS_ppoll, reinterpret_cast<long>(&parent), 1, reinterpret_cast<long>(&now), 0, 0) != 0) Fail(plan, 6);
  if (Raw(SYS_dup3, plan.devNull, 0, 0) != 0 || Raw(SYS_dup3, plan.devNull, 1, 0) != 1 ||
      Raw(SYS_dup3, plan.devNull, 2, 0) != 2 || Raw(SYS_dup3, spawn.socketFd, kSocketFd, 0) != kSocketFd ||
      Raw(SYS_dup3, spawn.answerFd, kAnswerFd, 0) != kAnswerFd)
    Fail(plan, 7);
  // Every other descriptor closed but the program's, which its exec closes (close-on-exec).
  if ((plan.programFd > kAnswerFd + 1 && Raw(SYS_close_range, kAnswerFd + 1, plan.programFd - 1, 0) != 0) ||
      Raw(SYS_close_range, plan.programFd + 1, UINT_MAX, 0) != 0)
    Fail(plan, 7);
  const uint64_t noSignalBlocked = 0;
  Raw(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&noSignalBlocked), 0, kKernelSigsetBytes);
  char* const environment[] = {nullptr};
  // Run through the descriptor this process opened: no folder above the program is searched with
  // the child's user, which may enter none of them (a 0700 home).
  Raw(SYS_execveat, plan.programFd, reinterpret_cast<long>(""), reinterpret_cast<long>(spawn.argv),
      reinterpret_cast<long>(environment), AT_EMPTY_PATH);
  Fail(plan, kExec);
}

// A descriptor kept for the process's life, opened once (again after a failure), above fd 4.
int KeptDescriptor(std::atomic<int>& kept, int (*open)()) {
  const int held = kept.load(std::memory_order_acquire);
  if (held >= 0) return held;
  const int fd = DescriptorAbove4(open());
  if (fd < 0) return -1;
  int expected = -1;
  if (!kept.compare_exchange_strong(expected, fd, std::memory_order_acq_rel)) {
    close(fd);
    return expected;
  }
  return fd;
}

int DevNull() {
  static std::atomic<int> kept{-1};
  return KeptDescriptor(kept, [] { return open("/dev/null", O_RDWR | O_CLOEXEC); });
}

// This process as a pidfd: readable once it has ended, which is how the child sees a parent gone
// before its death signal was set.
int SelfPidfd() {
  static std::atomic<int> kept{-1};
  return KeptDescriptor(kept, [] { return static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)); });
}

// The programs started so far, each held open from its first start for the process's life.
struct HeldPrograms {
  std::mutex mutex;
  std::vector<std::pair<std::string, int>> held;
};

// `program` opened by this process (O_PATH: to be run, never read; close-on-exec), above fd 4;
// -1 with errno when it could not be (tried again at the next start).
int HeldProgram(const char* program) {
  // Never destroyed: a reader may be started as the process exits.
  static HeldPrograms* programs = new HeldPrograms;
  const std::lock_guard lock(programs->mutex);
  for (const auto& [path, fd] : programs->held) {
    if (path == program) return fd;
  }
  const int fd = DescriptorAbove4(open(program, O_PATH | O_CLOEXEC));
  if (fd >= 0) programs->held.emplace_back(program, fd);
  return fd;
}

bool IsRoot() {
  uid_t real, effective, saved;
  return getresuid(&real, &effective, &saved) != 0 || real == 0 || effective == 0 || saved == 0;
}

// Whether root may give a reader a user of its own: false once the change of user was refused
// (root of a user namespace that does not map the readers' users, or that may not set groups).
std::atomic<bool> readerUsersMapped{true};

// A child that ended without running the program, reaped.
void Discard(Spawned& spawned) {
  while (waitpid(spawned.pid, nullptr, 0) < 0 && errno == EINTR) {}
  close(spawned.pidfd);
  spawned = {};
}

// Whether a user and PID namespace of the reader's own may be tried; false once the kernel
// refused one (it refuses them all alike).
std::atomic<bool> namespacesAllowed{true};

// Held across a clone and the giving back of the dumpable state: a child of another thread that
// clears it meanwhile is never taken for this process's own state.
std::mutex dumpableHeld;

Spawned CloneChild(ChildPlan& plan, void* stackTop, int namespaces) {
  const std::lock_guard dumpable(dumpableHeld);
  const int parentDumpable = static_cast<int>(prctl(PR_GET_DUMPABLE));
  // Every signal blocked in this thread across the clone, so that none reaches the child before
  // it has set them to their defaults.
  uint64_t all = ~uint64_t{0}, before = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &before, kKernelSigsetBytes);
  Spawned spawned;
  spawned.pid =
      clone(Child, stackTop, CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD | namespaces, &plan, &spawned.pidfd);
  const int error = errno;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &before, nullptr, kKernelSigsetBytes);
  // A change of user in the child, even one that failed halfway, made the memory it shared with
  // this process not dumpable: this process's state is given back.
  if ((parentDumpable == 0 || parentDumpable == 1) && prctl(PR_GET_DUMPABLE) != parentDumpable)
    prctl(PR_SET_DUMPABLE, parentDumpable);
  errno = error;
  return spawned;
}

// Whether an error of opening or running the program is the program's, which no later start
// mends; a want of memory or descriptors is this moment's.
bool ProgramsFault(int error) {
  return error != ENOMEM && error != EMFILE && error != ENFILE && error != EAGAIN && error != EINTR;
}

}  // namespace

Spawned SpawnWithoutRights(const RightlessSpawn& spawn) {
  const int programFd = HeldProgram(spawn.program);
  if (programFd < 0) {
    Spawned refused;
    refused.error = errno;
    refused.programRefused = ProgramsFault(refused.error);
    return refused;
  }
  const int devNull = DevNull();
  const int parentPidfd = SelfPidfd();
  if (devNull < 0 || parentPidfd < 0 || spawn.socketFd <= kAnswerFd || spawn.answerFd <= kAnswerFd ||
      spawn.socketFd == spawn.answerFd)
    return {};
  void* stack = mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return {};
  void* stackTop = static_cast<char*>(stack) + kChildStackBytes;
  ChildPlan plan{&spawn, programFd, devNull, parentPidfd, IsRoot(), false, 0, 0};
  Spawned spawned;
  // Root gives a reader a user of its own. Root of a user namespace whose map lacks the readers'
  // users (a container's), and any other user, give it a user and PID namespace of its own.
  if (plan.root && readerUsersMapped.load(std::memory_order_relaxed)) {
    spawned = CloneChild(plan, stackTop, 0);
    if (spawned.pid >= 0 && plan.failedStep == kChangeOfUser) {
      readerUsersMapped.store(false, std::memory_order_relaxed);
      Discard(spawned);
      plan.failedStep = 0;
    }
  }
  if (spawned.pid < 0 && !readerUsersMapped.load(std::memory_order_relaxed)) plan.root = false;
  if (spawned.pid < 0 && !plan.root && namespacesAllowed.load(std::memory_order_relaxed)) {
    plan.ownNamespaces = true;
    spawned = CloneChild(plan, stackTop, CLONE_NEWUSER | CLONE_NEWPID);
    if (spawned.pid < 0 && (errno == EPERM || errno == EINVAL || errno == ENOSPC || errno == EUSERS))
      namespacesAllowed.store(false, std::memory_order_relaxed);
  }
  // Where the kernel refuses those, the filter alone holds (a root of a namespace runs as such and
  // the program refuses to run).
  if (spawned.pid < 0 && !plan.root) {
    plan.ownNamespaces = false;
    spawned = CloneChild(plan, stackTop, 0);
  }
  munmap(stack, kChildStackBytes);
  if (spawned.pid < 0) {
    Spawned failed;
    failed.error = errno;
    return failed;
  }
  if (plan.failedStep != 0) {
    Discard(spawned);
    spawned.error = plan.error;
    spawned.programRefused = plan.failedStep == kExec && ProgramsFault(plan.error);
    errno = plan.error;
  }
  return spawned;
}

bool SpawnsRunAsRoot() {
  return IsRoot() && !readerUsersMapped.load(std::memory_order_relaxed) &&
         !namespacesAllowed.load(std::memory_order_relaxed);
}
