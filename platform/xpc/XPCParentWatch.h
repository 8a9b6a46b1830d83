#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Ends this process (exit status 0) as soon as process `starter` has ended, once it has removed
// the files `leftBehind` (the starter's own, which nobody uses once it has gone) and run the steps
// added with xpcAddBeforeExit.
void xpcExitWhenProcessEnds(pid_t starter, std::vector<std::string> leftBehind = {});
