#include "DescriptorRoom.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdint>

namespace {

// The descriptors open now, /proc/self/fd's own included; -1 when it cannot be read.
int64_t OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int64_t count = 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(folder);
  return count;
}

// Whether `more` descriptors besides those held now, with `free` left over, fit within a
// `share`-th of the limit; where they cannot be counted (no /proc), only a limit of at least
// `leastUncounted` leaves room.
bool Fits(int64_t more, int64_t free, uint64_t leastUncounted, uint64_t share) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  const int64_t open = OpenDescriptors();
  if (open < 0) return limit.rlim_cur >= leastUncounted;
  return static_cast<uint64_t>(open + more + free) * share <= limit.rlim_cur;
}

}  // namespace

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Spares take at most half the limit.
bool RoomForSpareDescriptors(int more) { return Fits(more, 0, 4096, 2); }

bool RoomBesidesWindow(int more) { return Fits(more, kWindowDescriptors, 256, 1); }
