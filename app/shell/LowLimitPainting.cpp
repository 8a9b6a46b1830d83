/*
 * Sets a Qt environment switch from the soft open-file limit, keeping any value already set.
 */
#include "LowLimitPainting.h"

#include <cstdlib>

void PaintWithoutSharedMemoryAtALowLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kLeastLimitForSharedMemoryPainting)
    setenv("QT_XCB_NO_MITSHM", "1", 0);
}
