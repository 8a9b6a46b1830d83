#pragma once
// This process's children as the kernel lists them, whichever of its threads started them, and
// what each runs: a test finds the processes it started itself, never anyone else's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "ProcText.h"

// The first line of a small file of /proc; empty when the process is gone meanwhile.
inline std::string ProcFirstLine(const std::string& path) {
  const std::string text = ProcText(path);
  return text.substr(0, text.find('\n'));
}

// The program name a process runs (its comm); an ended child not yet reaped keeps it.
inline std::string ProgramOf(pid_t pid) { return ProcFirstLine("/proc/" + std::to_string(pid) + "/comm"); }

// Running or ended and not yet reaped.
inline std::set<pid_t> OwnChildren() {
  std::set<pid_t> children;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    const std::string pids = ProcFirstLine((it->path() / "children").string()) + " ";
    for (size_t from = 0, space; (space = pids.find(' ', from)) != std::string::npos; from = space + 1) {
      if (space > from) children.insert(static_cast<pid_t>(std::atol(pids.substr(from, space - from).c_str())));
    }
  }
  return children;
}
