#include "PlayerLimits.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Its five, and room for the C library's own.
constexpr uint64_t kMostDescriptors = 16;

uint64_t MappedBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(statm, "%llu", &pages);
  std::fclose(statm);
  return read == 1 ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool Limit(int resource, uint64_t value) {
  const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  return setrlimit(resource, &limit) == 0;
}

}  // namespace

bool PutOnPlayerLimits(uint64_t memoryBytes) {
  const uint64_t mapped = MappedBytes();
  if (mapped == 0) return false;
  const uint64_t addressSpace = memoryBytes > UINT64_MAX - mapped ? UINT64_MAX : mapped + memoryBytes;
  mallopt(M_ARENA_MAX, 1);
  // No processor-time ceiling: a long video plays for as long as it lasts. The parent kills a
  // player that leaves a command unanswered past its time.
  return Limit(RLIMIT_AS, addressSpace) && Limit(RLIMIT_CORE, 0) && Limit(RLIMIT_FSIZE, 0) &&
         Limit(RLIMIT_NOFILE, kMostDescriptors);
}
