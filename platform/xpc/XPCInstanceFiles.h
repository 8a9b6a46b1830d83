#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The socket and lock a service of one process's own ("<name>@<pid>", XPCRuntime.h) has in the
// runtime folder belong to that process: nobody uses them once it has ended.

// Where the starts of the service of that name serialise in the runtime folder `folder`.
std::string xpcServiceLockPath(const std::string& folder, const std::string& serviceName);

// The socket and lock of the service listening at `socketPath` when its name is `starter`'s own;
// none otherwise (a service others may share keeps them).
std::vector<std::string> xpcInstanceFilesOf(const std::string& socketPath, pid_t starter);

// Removes the sockets and locks in `folder` of services of processes' own whose process has
// ended: a socket nobody listens at, a lock nobody holds. Those of a number some process has now
// stay (it may be the owner).
void xpcRemoveStaleInstanceFiles(const std::string& folder);
