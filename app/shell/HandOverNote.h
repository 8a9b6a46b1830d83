#pragma once

// What the run that handed over to the launcher left in the environment for this run. It is read
// once, the first time it is asked for, and removed from the environment then: the service and
// every program the run starts (xdg-open, a file manager, a terminal and a start from there)
// would otherwise skip the hand-over without asking and take up a stale held log.

#include <string>

struct HandOverNote {
  bool handedOver = false;    // the run was started by the launcher
  bool unprivileged = false;  // the launcher started it without rights (pkexec refused)
  std::string heldLog;        // the held log of the run that handed over, "" when none
};

// Reads the variables and removes them. First called before any thread starts (main does).
const HandOverNote& TakenHandOverNote();
// The held log named is not taken up (a root run whose caller the kernel did not confirm: the
// log it names could be another root run's). Before any thread starts.
void ForgetHeldLog();
