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

}  // namespace

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool RoomForSpareDescriptors(int more) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  const int64_t open = OpenDescriptors();
  // Not counted (no /proc): only a limit far beyond any count at rest leaves room.
  if (open < 0) return limit.rlim_cur >= 4096;
  return static_cast<uint64_t>(open + more) * 2 <= limit.rlim_cur;
}

bool RoomBesidesWindow(int more) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  const int64_t open = OpenDescriptors();
  if (open < 0) return limit.rlim_cur >= 256;
  return static_cast<uint64_t>(open + more + kWindowDescriptors) <= limit.rlim_cur;
}
