#pragma once
// A small file of /proc read whole; empty when the process is gone meanwhile.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// The fields of a stat line of /proc after the name in parentheses (state first); empty when gone.
inline std::vector<std::string> StatFields(pid_t pid) {
  const std::string stat = ProcText("/proc/" + std::to_string(pid) + "/stat");
  std::vector<std::string> fields;
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return fields;
  for (size_t from = close + 1; from < stat.size();) {
    const size_t start = stat.find_first_not_of(" \n", from);
    if (start == std::string::npos) break;
    const size_t end = stat.find_first_of(" \n", start);
    fields.push_back(stat.substr(start, end - start));
    if (end == std::string::npos) break;
    from = end;
  }
  return fields;
}
