#include "ProcessExit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

void RunExitSteps(const ExitSteps& steps) {
  for (const auto* step : {&steps.deleteVirtualDisk, &steps.deletePreviewPath, &steps.eventAction,
                           &steps.deletePreviewCachePath, &steps.releaseSleepAssertion}) {
    if (*step) (*step)();
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(0);
}
