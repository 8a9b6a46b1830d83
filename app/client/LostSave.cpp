#include "LostSave.h"

#include <sys/stat.h>

namespace {
// File systems keep coarse times (FAT's in two-second steps): a file named just after the save
// was sent may carry a time a little before it.
constexpr time_t kTimeStepSeconds = 2;
}  // namespace

timespec SaveSendTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool LostSaveNamed(const SentSave& save) {
  struct stat info {};
  if (save.path.empty() || ::lstat(save.path.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) != save.size) return false;
  if (info.st_uid != save.writer || info.st_nlink > 1) return false;
  return save.sent.tv_sec == 0 || info.st_ctim.tv_sec >= save.sent.tv_sec - kTimeStepSeconds;
}
