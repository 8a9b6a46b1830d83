#include "PlayerLimits.h"

#include "Confinement.h"
#include "PlayerBounds.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace {
constexpr std::chrono::hours kLongestPlay{24};
}  // namespace

bool PutOnPlayerLimits(uint64_t memoryBytes) {
  PictureReaderRequest limits;
  limits.task = PictureReaderTask::judge;
  limits.limits.memoryBytes = memoryBytes;
  limits.limits.time = kLongestPlay;
  return PutOnLimits(limits);
}

bool LowerPlayerProcessorTime(int64_t lengthUs) {
  const rlim_t seconds = static_cast<rlim_t>(player_bounds::ProcessorSeconds(player_bounds::AnnouncedLengthUs(lengthUs)));
  rlimit now{};
  if (getrlimit(RLIMIT_CPU, &now) != 0) return false;
  // Past it, the handler PutOnLimits set ends the player as out of time; a second more, the kernel.
  const rlimit lower{std::min(now.rlim_cur, seconds), std::min(now.rlim_max, seconds + 1)};
  return setrlimit(RLIMIT_CPU, &lower) == 0;
}
