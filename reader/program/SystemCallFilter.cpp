#include "SystemCallFilter.h"

#include "ReaderWire.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

// The C library's pthread_create.
constexpr scmp_datum_t kThreadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM |
                                      CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

class Filter {
 public:
  Filter() : context_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
  ~Filter() {
    if (context_ != nullptr) seccomp_release(context_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  bool ok() const { return context_ != nullptr && ok_; }
  void Allow(std::initializer_list<int> calls) {
    for (const int call : calls) Add(SCMP_ACT_ALLOW, call, {});
  }
  void Allow(int call, std::initializer_list<scmp_arg_cmp> when) { Add(SCMP_ACT_ALLOW, call, when); }
  void Answer(int error, int call) { Add(SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), call, {}); }
  bool Load() { return ok() && seccomp_load(context_) == 0; }

 private:
  void Add(uint32_t action, int call, std::initializer_list<scmp_arg_cmp> when) {
    if (context_ == nullptr) return;
    if (seccomp_rule_add_array(context_, action, call, static_cast<unsigned>(when.size()), when.begin()) != 0)
      ok_ = false;
  }
  scmp_filter_ctx context_;
  bool ok_ = true;
};

}  // namespace

bool PutOnSystemCallFilter() {
  Filter filter;
  // Its descriptors: the socket to the parent, the answer's memfd, /dev/null, Qt's wake-ups.
  filter.Allow({SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(close),
                SCMP_SYS(fstat), SCMP_SYS(lseek)});
  // Their flags, never an owner to signal (F_SETOWN, F_SETSIG, O_ASYNC), a lease or a notice:
  // each of those makes the kernel signal a process the reader names.
  for (const int command : {F_GETFD, F_SETFD, F_GETFL})
    filter.Allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(command))});
  filter.Allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_SETFL), SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0)});
  // newfstatat reaches a path whatever its flags (a filter cannot read the path): refused, so
  // that the C library's fstat, which calls it, fails; the reader's own fstat is the syscall.
  // send and recv on the socket to the parent alone, to no address.
  filter.Allow(SCMP_SYS(sendto), {SCMP_A0(SCMP_CMP_EQ, reader_wire::kSocketFd), SCMP_A4(SCMP_CMP_EQ, 0)});
  filter.Allow(SCMP_SYS(recvfrom), {SCMP_A0(SCMP_CMP_EQ, reader_wire::kSocketFd)});
  // Memory, never made executable: nothing is loaded any more.
  filter.Allow(SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  filter.Allow(SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  filter.Allow({SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk)});
  // Threads of its own (the libraries' decoders may start some), never a process, a namespace or
  // a pidfd: clone only with the flags the C library starts a thread with, and clone3, whose
  // flags a filter cannot read, unknown, so that the C library falls back to clone.
  filter.Allow(SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_EQ, kThreadFlags)});
  filter.Answer(ENOSYS, SCMP_SYS(clone3));
  filter.Allow({SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(set_tid_address),
                SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(membarrier)});
  // Qt's threads (its image scaling and conversion run on a pool) each make a wake-up descriptor:
  // anonymous, nothing reached through it.
  filter.Allow(SCMP_SYS(eventfd2), {});
  filter.Allow(SCMP_SYS(pipe2), {SCMP_A1(SCMP_CMP_MASKED_EQ, ~static_cast<scmp_datum_t>(O_CLOEXEC | O_NONBLOCK), 0)});
  // Time, randomness, what it is and may use.
  filter.Allow({SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep),
                SCMP_SYS(clock_nanosleep), SCMP_SYS(getrandom), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getuid),
                SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(sysinfo), SCMP_SYS(uname)});
  // Its limits read, never raised; its processor time lowered (the player's, once it knows its
  // file's length; without rights its hard limit only ever comes down).
  filter.Allow(SCMP_SYS(prlimit64), {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A2(SCMP_CMP_EQ, 0)});
  filter.Allow(SCMP_SYS(prlimit64),
               {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A1(SCMP_CMP_EQ, RLIMIT_CPU), SCMP_A3(SCMP_CMP_EQ, 0)});
  filter.Allow(SCMP_SYS(getrlimit), {});
  // Signals to itself only (abort), and their handlers' return.
  filter.Allow({SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack)});
  filter.Allow(SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))});
  filter.Allow({SCMP_SYS(exit), SCMP_SYS(exit_group)});
  return filter.Load();
}
