#pragma once
// The service's own log file: from the moment it starts, standard output and
// standard error of the process go into it.

#include <ctime>
#include <optional>
#include <string>

// "<folder>/XPC-<yyyy-MM-dd HH:mm:ss>.log", the time in the local zone.
std::string ServiceLogFilePath(const std::string& folder, time_t now);

// Starts a new file named after the current time (this process's own file of the same second is
// replaced; one another service made in that second is kept, and the new file is numbered
// "XPC-<time>-2.log" and on; where the folder refuses ':' in a name, the time is written with
// '-') and sends standard output and standard error into it, appending; standard input reads
// /dev/null. A service that has read no disk yet holds the file in the runtime folder's "Logs"
// and, at its first read, places it with what it holds in the log folder (foundation::LogFolder(),
// made with its missing parents; its stand-in while that may lie on a device read). The file's
// path, or nullopt when the folder or the file could not be made (output then stays where it
// was). A file this process started before and never wrote to is removed.
std::optional<std::string> StartServiceLogFile();

// From the first read of a device the file standard output and error write into lies on (the
// service's own log, or the application's it inherited), they go on in a new file in the runtime
// folder. The service's start runs it once.
void KeepServiceOutputOffReadDevices();

// Removes the file this process started when nothing was written to it; the service runs it
// when it ends, so a start without a log line leaves no empty file behind.
void EndServiceLogFile();
