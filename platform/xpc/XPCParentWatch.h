#pragma once

#include <sys/types.h>

// Ends this process (exit status 0) as soon as process `starter` has ended.
void xpcExitWhenProcessEnds(pid_t starter);
