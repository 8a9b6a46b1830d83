/*
 * Runs the caller's clean-up steps in a fixed order, then ends the process.
 */
#include "ProcessExit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "AbruptEndSteps.h"
#include "LogOffReadDevices.h"

void RunExitSteps(const ExitSteps& steps) {
  AwaitAbruptEnd();
  for (const auto* step : {&steps.deleteVirtualDisk, &steps.deletePreviewPath, &steps.eventAction,
                           &steps.deletePreviewCachePath, &steps.releaseSleepAssertion}) {
    if (*step) (*step)();
  }
  // _exit runs no static destructors and flushes no stream buffers, so all flushing has to happen
  // before it.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  foundation::PlaceHeldLog();
  _exit(0);
}
