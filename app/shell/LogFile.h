#pragma once

#include <ctime>
#include <string>

// "yyyy-MM-dd HH:mm:ss.log" of the moment in the local time zone.
std::string LogFileName(time_t moment);

// Creates a new log file in the folder, never reusing an existing file: a second start within
// the same second gets "<time>-2.log" and so on. Answers the open descriptor (-1 on failure)
// and its path. Where the folder's file system refuses ':' in a name, "yyyy-MM-dd HH-mm-ss.log".
int CreateLogFile(const std::string& folder, time_t moment, std::string& path);

// Points standard output, error and input at the descriptor (the descriptor stays open).
bool RedirectStandardStreams(int fd);
