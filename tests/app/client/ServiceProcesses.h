#pragma once
// The service processes a test started through its clients.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// A process as /proc lists it: its number, state, parent and executable (empty when unreadable).
struct ListedProcess {
  pid_t pid = 0;
  char state = 0;
  pid_t parent = 0;
  std::filesystem::path executable;
};

inline std::vector<ListedProcess> ListedProcesses() {
  std::vector<ListedProcess> listed;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    ListedProcess process;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &process.state, &parent) != 2) continue;
    process.pid = static_cast<pid_t>(std::stol(name));
    process.parent = static_cast<pid_t>(parent);
    std::error_code unreadable;
    process.executable = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
    listed.push_back(std::move(process));
  }
  return listed;
}

// Live children of this process that run `executable`: the services the driver started.
inline std::vector<pid_t> ServiceProcesses(const std::filesystem::path& executable) {
  std::vector<pid_t> found;
  for (const ListedProcess& process : ListedProcesses())
    if (process.parent == ::getpid() && process.state != 'Z' && process.executable == executable)
      found.push_back(process.pid);
  return found;
}

// Those of them serving the runtime folder `runtime` (each test may have a folder of its own).
inline std::vector<pid_t> ServiceProcessesOf(const std::filesystem::path& executable, const std::string& runtime) {
  std::vector<pid_t> found;
  const std::string wanted = "MIRENDALE_RUNTIME_DIR=" + runtime;
  for (const pid_t pid : ServiceProcesses(executable)) {
    std::ifstream environment("/proc/" + std::to_string(pid) + "/environ");
    std::string entry;
    while (std::getline(environment, entry, '\0'))
      if (entry == wanted) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

// Ends the services still running when the scope is left, however it is left: declared after a
// file system they read, so that none holds it while it goes.
class ServicesEndedOnLeaving {
 public:
  explicit ServicesEndedOnLeaving(std::filesystem::path executable) : executable_(std::move(executable)) {}
  ~ServicesEndedOnLeaving() {
    for (const pid_t pid : ServiceProcesses(executable_)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  ServicesEndedOnLeaving(const ServicesEndedOnLeaving&) = delete;
  ServicesEndedOnLeaving& operator=(const ServicesEndedOnLeaving&) = delete;

 private:
  std::filesystem::path executable_;
};

// What the process has written so far, of any kind (its /proc io count).
inline uint64_t ServiceWrittenBytes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

// Whether the process is gone or has been told to die (SIGKILL pending in any of its threads).
inline bool ToldToDie(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  std::filesystem::directory_iterator it(tasks, error);
  if (error) return true;
  for (const auto& task : it) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return true;
      if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
      const uint64_t mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
      if (mask & (uint64_t{1} << (SIGKILL - 1))) return true;
    }
  }
  return false;
}
