#pragma once

#include "XPCConnectAbort.h"
#include "XPCEnvironment.h"
#include "XPCServiceProcess.h"
#include "XPCSocket.h"

#include <memory>
#include <string>

// The variables by which a started service receives its listening socket and its starter.
inline constexpr const char* kXPCListenFdVariable = "MIRENDALE_XPC_LISTEN_FD";
inline constexpr const char* kXPCParentPidVariable = "MIRENDALE_XPC_PARENT_PID";

struct XPCServiceConnection {
  XPCSocket socket;
  std::string error;       // why no connection could be made
  std::string socketPath;  // where the service was looked for
  // The process that serves the connection: the one started for it, or the one that greeted it
  // when it is ours and runs the service's executable; null when unknown.
  std::shared_ptr<XPCServiceProcess> process;
};

// The service process this process last started to listen at `socketPath`, held from its start:
// a service that hangs before it greets can still be ended. Null when none was started there.
std::shared_ptr<XPCServiceProcess> xpcStartedService(const std::string& socketPath);

// Whether a service listens at `socketPath` and greets (or answers busy) within `timeoutMs`, its
// connect included, from `process` when one is given. Its listener answers on a thread of its own,
// whatever its connections' requests are doing: a service that reads a slow disk answers, a
// stopped one does not (nor does its backlog once full).
bool xpcServiceAnswers(const std::string& socketPath, const XPCServiceProcess* process, int timeoutMs);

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
