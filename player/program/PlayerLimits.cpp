#include "PlayerLimits.h"

#include "Confinement.h"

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
