#pragma once

#include "XPCEnvironment.h"

#include <string>

// Where a service's socket and lock live, and which executable provides it.

// MIRENDALE_RUNTIME_DIR (created 0700 in the folder it names it in, which must be there), else the
// runtime folder of the system's own places (created 0700). Empty with `error` set when it cannot
// be used: it is not a folder, another user owns it, or group or others may enter it.
std::string xpcRuntimeDirectory(std::string& error);
std::string xpcRuntimeDirectory(std::string& error, const XPCEnvironment& environment);

// A service name is a dotted name without "/"; its last dot-component names the executable. It may
// end in "@<instance>" (no dot, "/" or "@" in it): the same executable, with a socket and lock of
// that instance's own, so that one program's service is not another's.
bool xpcIsValidServiceName(const std::string& serviceName);
// The name of `serviceName`'s service for this process alone ("<name>@<pid>").
std::string xpcOwnServiceName(const std::string& serviceName);
// Where the service of that name listens in the runtime folder `folder`.
std::string xpcServiceSocketPath(const std::string& folder, const std::string& serviceName);

// <dir of this executable>/../libexec/<last component>, or MIRENDALE_LIBEXEC_DIR/<last component>.
std::string xpcServiceExecutable(const std::string& serviceName);
std::string xpcServiceExecutable(const std::string& serviceName, const XPCEnvironment& environment);
