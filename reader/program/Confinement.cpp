#include "Confinement.h"

#include "ReaderProcess.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// The main thread and Qt's pool within the threads its spawn allows.
static_assert(kPoolThreads + 1 < ReaderProcess::Options{}.mostThreads);

// Its five, and a wake-up descriptor or two for each of Qt's pool threads.
constexpr uint64_t kMostDescriptors = 32;
// Threads' stacks count against the address-space ceiling: Qt's pool threads need little.
constexpr size_t kThreadStackBytes = 1024 * 1024;

bool NoCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (const __user_cap_data_struct& set : data) {
    if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) return false;
  }
  for (unsigned long cap = 0;; ++cap) {
    const int raised = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0);
    if (raised < 0) return errno == EINVAL;
    if (raised != 0) return false;
  }
}

[[noreturn]] void EndOutOfTime(int) { _exit(reader_wire::kOutOfTimeExit); }

// The bytes mapped now: the libraries, Qt's plugins and the stacks.
uint64_t MappedBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(statm, "%llu", &pages);
  std::fclose(statm);
  return read == 1 ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool Limit(int resource, uint64_t soft, uint64_t hard) {
  const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
  return setrlimit(resource, &limit) == 0;
}

// The most the task writes to fd 4.
uint64_t LargestAnswer(const PictureReaderRequest& a) {
  switch (a.task) {
    case PictureReaderTask::fit: {
      const uint64_t pixels = a.width != 0 && a.height != 0 ? uint64_t{a.width} * a.height : UINT64_MAX;
      return std::min(pixels, reader_wire::kMostShownPixels) * 4;
    }
    case PictureReaderTask::compress:
      return reader_wire::kMostJpegBytes;
    default:
      return 0;
  }
}

}  // namespace

bool HoldsNoRights() {
  uid_t r, e, s;
  if (getresuid(&r, &e, &s) != 0 || r == 0 || e == 0 || s == 0) return false;
  return NoCapability() && prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1 && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool PutOnLimits(const PictureReaderRequest& a) {
  const uint64_t mapped = MappedBytes();
  if (mapped == 0) return false;
  const uint64_t addressSpace = a.limits.memoryBytes > UINT64_MAX - mapped ? UINT64_MAX : mapped + a.limits.memoryBytes;
  // The parent kills the reader at its time; this is the backstop should it not, and the bound of
  // its threads' time together, whatever their count: twice its time rounded up to whole seconds
  // (a decode on the main thread, and Qt's pool scaling its rows beside it, take more processor
  // time than their time). Its handler ends the reader as out of time (a reader alone in a PID
  // namespace is its first process, which the default action does not end); a second more and
  // the kernel kills it.
  const uint64_t seconds =
      std::max<uint64_t>(1, (static_cast<uint64_t>(std::max<int64_t>(a.limits.time.count(), 0)) + 999) / 1000);
  struct sigaction outOfTime {};
  outOfTime.sa_handler = EndOutOfTime;
  if (sigaction(SIGXCPU, &outOfTime, nullptr) != 0) return false;
  const uint64_t answer = LargestAnswer(a);
  mallopt(M_ARENA_MAX, 1);
  pthread_attr_t threads;
  if (pthread_attr_init(&threads) != 0) return false;
  const bool stacks =
      pthread_attr_setstacksize(&threads, kThreadStackBytes) == 0 && pthread_setattr_default_np(&threads) == 0;
  pthread_attr_destroy(&threads);
  if (!stacks) return false;
  return Limit(RLIMIT_AS, addressSpace, addressSpace) && Limit(RLIMIT_CORE, 0, 0) &&
         Limit(RLIMIT_FSIZE, answer, answer) && Limit(RLIMIT_CPU, seconds, seconds + 1) &&
         Limit(RLIMIT_NOFILE, kMostDescriptors, kMostDescriptors);
}
