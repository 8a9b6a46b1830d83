#pragma once
// A small file of /proc read whole; empty when the process is gone meanwhile.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

inline std::string ProcText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return text;
}

// What follows "`field`:" on its line of a status file of /proc (".../status": "VmRSS", "Uid");
// none when the file or the line is not there.
inline std::optional<std::string> ProcStatusField(const std::string& path, const std::string& field) {
  const std::string text = ProcText(path);
  const std::string prefix = field + ":";
  for (size_t line = 0; line < text.size();) {
    size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    if (text.compare(line, prefix.size(), prefix) == 0)
      return text.substr(line + prefix.size(), end - line - prefix.size());
    line = end + 1;
  }
  return std::nullopt;
}

// Bytes the process has had from read calls so far (rchar of /proc/<pid>/io: every way of reading
// counts); -1 when it cannot be read.
inline int64_t ProcessReadBytes(pid_t pid) {
  const std::optional<std::string> rchar = ProcStatusField("/proc/" + std::to_string(pid) + "/io", "rchar");
  return rchar ? std::strtoll(rchar->c_str(), nullptr, 10) : -1;
}
