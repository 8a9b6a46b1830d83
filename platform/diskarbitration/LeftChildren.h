#pragma once

#include <sys/types.h>

namespace diskarbitration {

// Children nobody waits for any more: a thread of the process's own reaps each as soon as it
// ends, whether or not anyone handles SIGCHLD, so none stays a zombie. `pidFd` (the child's
// pidfd, or -1) is taken over.
void LeaveChild(pid_t pid, int pidFd);

}  // namespace diskarbitration
