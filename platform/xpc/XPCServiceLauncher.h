#pragma once

#include "XPCConnectAbort.h"
#include "XPCEnvironment.h"
#include "XPCSocket.h"

#include <string>

// The variables by which a started service receives its listening socket and its starter.
inline constexpr const char* kXPCListenFdVariable = "MIRENDALE_XPC_LISTEN_FD";
inline constexpr const char* kXPCParentPidVariable = "MIRENDALE_XPC_PARENT_PID";

struct XPCServiceConnection {
  XPCSocket socket;
  std::string error;       // why no connection could be made
  pid_t servicePid = 0;    // the process that greeted the connection; 0 when unknown
  std::string executable;  // where the service of this name is started from
};

// Ends the service process `pid` for good (SIGKILL, which also ends a stopped one), but only while
// it is still that service: a process of our own user running `executable`, never this process.
// False when it is not, or could not be signalled.
bool xpcEndServiceProcess(pid_t pid, const std::string& executable);

// Connects to the service; when nobody listens, starts its executable exactly once even when
// several threads or processes race (they serialise on "<name>.lock" in the runtime folder).
// Every wait of the attempt ends early once `abort` is called off (no connection then). Where the
// service lives and what it is started with come from `environment` (the process's own, taken now,
// when null): a thread other than the one that asked must not read the live environment.
XPCServiceConnection connectToXPCService(const std::string& serviceName, const XPCConnectAbort* abort = nullptr,
                                         const XPCEnvironment* environment = nullptr);

// Asked at each start of a service for the descriptor the service writes its output and errors
// into; -1 (and the default) leaves it the starter's own.
void xpcSetServiceOutput(int (*output)());
