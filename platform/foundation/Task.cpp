/*
 * Runs a program to its end and gathers what it prints. RunTask makes two pipes, Spawn starts the
 * program on their write ends, Collect reads until both outputs close, and WaitFor reaps the
 * program for its status. One deadline covers both the reading and the waiting. The program leads
 * its own process group, so its pid also names the group that is killed on timeout.
 */
#include "Task.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace foundation {

namespace {

class Pipe {
 public:
  // Close-on-exec keeps a program started by another thread at the same moment from inheriting a
  // write end, which would hold off the end of output here.
  Pipe() { m_Ok = pipe2(m_Fds.data(), O_CLOEXEC) == 0; }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return m_Ok; }
  int readEnd() const { return m_Fds[0]; }
  int writeEnd() const { return m_Fds[1]; }
  void closeRead() { CloseOne(m_Fds[0]); }
  void closeWrite() { CloseOne(m_Fds[1]); }

 private:
  static void CloseOne(int& fd) {
    if (fd >= 0) close(fd);
    // With -1 stored, the destructor does not close a number that may by then belong to another
    // file.
    fd = -1;
  }
  std::array<int, 2> m_Fds{-1, -1};
  bool m_Ok = false;
};

// The pointers borrow the strings' own memory, so the vector passed in must outlive their use. The
// null at the end is how exec finds the end of the list.
std::vector<char*> PointerArray(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program with its output on the pipes' write ends, in a process group of its own.
int Spawn(const std::vector<std::string>& argv, const TaskOptions& options, const Pipe& out, const Pipe& err,
          pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lack close-on-exec and so stay open in the program. They must be made
  // before the closefrom below, which closes the originals.
  posix_spawn_file_actions_adddup2(&actions, out.writeEnd(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.writeEnd(), STDERR_FILENO);
  // The program gets its pipes only, whatever else is open here without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // The child starts with default signal handling and an empty mask, whatever ours are.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  // An attribute set above has no effect unless its flag is given here.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  const auto arguments = PointerArray(argv);
  std::vector<char*> environment;
  if (options.environment) environment = PointerArray(*options.environment);
  char* const* envp = options.environment ? environment.data() : environ;
  // The error comes back as the return value, not in errno. PATH is searched as this process has
  // it, even when the program gets another environment.
  const int error = posix_spawnp(&pid, arguments[0], &actions, &attributes, arguments.data(), envp);

  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Does one read. False means the end of the output or an error, true that more may follow.
bool ReadSome(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into.append(buffer, static_cast<size_t>(got));
    return true;
  }
}

// Collects both outputs until the program closes them or the deadline passes; false on timeout.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Both pipes are watched together: reading one to its end first could hang once the program fills
// the other and blocks on it.
bool Collect(Pipe& out, Pipe& err, TaskResult& result, Deadline deadline) {
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    int wait = -1;
    if (deadline) {
      // Rounds down to whole milliseconds, so 0.6 ms left already counts as passed.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
    }
    // poll skips an entry whose descriptor is -1, so a closed output does not wake it again.
    std::array<pollfd, 2> fds{pollfd{outOpen ? out.readEnd() : -1, POLLIN, 0},
                              pollfd{errOpen ? err.readEnd() : -1, POLLIN, 0}};
    const int ready = poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;
    // Any event leads to a read, not just POLLIN: a closed pipe may report POLLHUP alone, and the
    // read then finds the end.
    if (outOpen && fds[0].revents != 0) outOpen = ReadSome(out.readEnd(), result.standardOutput);
    if (errOpen && fds[1].revents != 0) errOpen = ReadSome(err.readEnd(), result.standardError);
  }
  return true;
}

// Reaps the program; with a deadline, a program still running then (it may have closed its
// output early) is killed first. Returns the wait status, -1 when waitpid fails.
int WaitFor(pid_t pid, Deadline deadline, bool& timedOut) {
  int status = 0;
  while (deadline) {
    // waitpid takes no time limit, so the program is checked every 2 ms until the deadline.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= *deadline) {
      timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    usleep(2000);
  }
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

TaskResult RunTask(const std::vector<std::string>& argv, const TaskOptions& options) {
  TaskResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = "no program to run";
    return result;
  }
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  pid_t pid = 0;
  if (const int error = Spawn(argv, options, out, err, pid); error != 0) {
    result.error = argv[0] + ": " + std::strerror(error);
    return result;
  }
  result.started = true;
  // While this process holds a write end, the read ends never report the end of output and Collect
  // would not finish.
  out.closeWrite();
  err.closeWrite();

  Deadline deadline;
  if (options.timeout.count() > 0) deadline = std::chrono::steady_clock::now() + options.timeout;
  if (!Collect(out, err, result, deadline)) {
    result.timedOut = true;
    kill(-pid, SIGKILL);
    // The program is already killed, so WaitFor can block until it is reaped.
    deadline.reset();
  }
  const int status = WaitFor(pid, deadline, result.timedOut);
  // An exit with 3 sets exitStatus to 3; an end by SIGKILL sets terminationSignal to 9 and leaves
  // exitStatus at -1.
  if (status >= 0 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (status >= 0 && WIFSIGNALED(status)) result.terminationSignal = WTERMSIG(status);
  return result;
}

}  // namespace foundation
