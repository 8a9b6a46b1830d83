#pragma once
// The service's own log file: from the moment it starts, standard output and
// standard error of the process go into it.

#include <ctime>
#include <optional>
#include <string>

// "<folder>/XPC-<yyyy-MM-dd HH:mm:ss>.log", the time in the local zone.
std::string ServiceLogFilePath(const std::string& folder, time_t now);

// Creates the log folder (foundation::LogFolder(), with its missing parents), starts a new
// file named after the current time there (a file of that very name, left by a start in
// the same second, is replaced) and sends standard output and standard error into it,
// appending; standard input reads /dev/null. The file's path, or nullopt when the folder
// or the file could not be made (output then stays where it was). A file this process
// started before and never wrote to is removed.
std::optional<std::string> StartServiceLogFile();

// From the first read of a device the file standard output and error write into lies on (the
// service's own log, or the application's it inherited), they go on in a new file in the runtime
// folder. The service's start runs it once.
void KeepServiceOutputOffReadDevices();

// Removes the file this process started when nothing was written to it; the service runs it
// when it ends, so a start without a log line leaves no empty file behind.
void EndServiceLogFile();
