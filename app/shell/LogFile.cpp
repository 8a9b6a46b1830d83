/*
 * Names and creates the log file, then puts the process's standard streams on it. CreateLogFile
 * comes first, and its descriptor goes to RedirectStandardStreams.
 */
#include "LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "CreateNamedFile.h"
#include "Dates.h"

namespace {

std::string LogStamp(time_t moment) { return foundation::FormatLocalTime(moment, "yyyy-MM-dd HH:mm:ss"); }

}  // namespace

std::string LogFileName(time_t moment) { return LogStamp(moment) + ".log"; }

int CreateLogFile(const std::string& folder, time_t moment, std::string& path) {
  const std::string stamp = LogStamp(moment);
  if (stamp.empty()) return -1;
  return foundation::CreateNumberedFile(folder, stamp, ".log", O_RDWR | O_APPEND | O_CLOEXEC, 0600, path);
}

bool RedirectStandardStreams(int fd) {
  // Text still buffered must reach the old target before the descriptors change.
  fflush(stdout);
  fflush(stderr);
  bool all = true;
  for (const int target : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    // A failure does not stop the loop, so on false some streams may already be redirected.
    if (dup2(fd, target) < 0) all = false;
  }
  // The log is read line by line while the application runs.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return all;
}
