#pragma once

// NSTask: runs a program from an argument array (never through a shell) and collects its output.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

struct TaskOptions {
  // Zero means no limit. When the limit passes, the program and everything it started in its
  // process group are killed.
  std::chrono::milliseconds timeout{0};
  // "NAME=value" entries replacing the environment; nullopt keeps this process's environment.
  std::optional<std::vector<std::string>> environment;
};

struct TaskResult {
  // False when the program could not be started (then error says why).
  bool started = false;
  // The exit status of a program that exited; -1 when it was ended by a signal or never ran.
  int exitStatus = -1;
  // The signal that ended the program, 0 when it exited by itself.
  int terminationSignal = 0;
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;
  std::string error;
};

// argv[0] is looked up in PATH like execvp does. Standard input is /dev/null.
TaskResult RunTask(const std::vector<std::string>& argv, const TaskOptions& options = {});

}  // namespace foundation
