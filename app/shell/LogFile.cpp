#include "LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "CreateNamedFile.h"
#include "Dates.h"

namespace {

constexpr int kMaxSameSecondStarts = 1000;

std::string LogStamp(time_t moment) { return foundation::FormatLocalTime(moment, "yyyy-MM-dd HH:mm:ss"); }

}  // namespace

std::string LogFileName(time_t moment) { return LogStamp(moment) + ".log"; }

int CreateLogFile(const std::string& folder, time_t moment, std::string& path) {
  const std::string stamp = LogStamp(moment);
  if (stamp.empty()) return -1;
  for (int number = 1; number <= kMaxSameSecondStarts; ++number) {
    const std::string name = number == 1 ? stamp + ".log" : stamp + "-" + std::to_string(number) + ".log";
    std::string candidate;
    const int fd = foundation::CreateNamedFile(folder, name, O_RDWR | O_APPEND | O_CLOEXEC, 0600, candidate);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool RedirectStandardStreams(int fd) {
  fflush(stdout);
  fflush(stderr);
  bool all = true;
  for (const int target : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    if (dup2(fd, target) < 0) all = false;
  }
  // The log is read line by line while the application runs.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return all;
}
