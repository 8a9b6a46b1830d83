#include "Confinement.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <malloc.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr uid_t kNobody = 65534;
// Its five, and a wake-up descriptor or two for each of Qt's pool threads.
constexpr uint64_t kMostDescriptors = 32;
// Threads' stacks count against the address-space ceiling: Qt's pool threads need little.
constexpr size_t kThreadStackBytes = 1024 * 1024;

bool ClearCapabilitySets() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 || errno == EINVAL;
}

bool DropBoundingSet() {
  for (unsigned long cap = 0;; ++cap) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return errno == EINVAL && cap > 0;
  }
}

bool BecomeNobody() {
  uid_t uid = kNobody;
  gid_t gid = kNobody;
  if (const passwd* nobody = getpwnam("nobody"); nobody != nullptr && nobody->pw_uid != 0 && nobody->pw_gid != 0) {
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) return false;
  uid_t r, e, s;
  gid_t gr, ge, gs;
  return getresuid(&r, &e, &s) == 0 && getresgid(&gr, &ge, &gs) == 0 && r == uid && e == uid && s == uid && gr == gid &&
         ge == gid && gs == gid;
}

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

bool GiveUpRights() {
  uid_t r, e, s;
  if (getresuid(&r, &e, &s) != 0) return false;
  if (r == 0 || e == 0 || s == 0) {
    if (!DropBoundingSet() || !BecomeNobody()) return false;
  }
  if (!ClearCapabilitySets()) return false;
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && getuid() != 0 &&
         geteuid() != 0;
}

bool PutOnLimits(const PictureReaderRequest& a) {
  const uint64_t mapped = MappedBytes();
  if (mapped == 0) return false;
  const uint64_t addressSpace = a.limits.memoryBytes > UINT64_MAX - mapped ? UINT64_MAX : mapped + a.limits.memoryBytes;
  // The parent kills the reader at its time; this is the backstop should it not, for the main
  // thread and Qt's pool threads all busy.
  const uint64_t limitSeconds = static_cast<uint64_t>(std::max<int64_t>(a.limits.time.count(), 0)) / 1000;
  const uint64_t seconds = (limitSeconds + 2) * (kPoolThreads + 1);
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
