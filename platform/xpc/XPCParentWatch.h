#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Ends this process (exit status 0) as soon as process `starter` has ended, removing the files
// `leftBehind` first: the starter's own, which nobody uses once it has gone.
void xpcExitWhenProcessEnds(pid_t starter, std::vector<std::string> leftBehind = {});
// A function the process runs right before that end, for work that must not be skipped, such as
// tidying a file; those added run in the order added (at most four). Each bounds its own wait.
void xpcAddBeforeExit(void (*beforeExit)());
