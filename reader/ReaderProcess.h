#pragma once
// One reader process: started by posix_spawn (never a fork of this threaded process) with its
// socket as fd 3 and the answer's memfd as fd 4, every other descriptor closed, signals at their
// defaults and an empty environment; held through a pidfd, so that a kill never hits a number
// another process took over, and reaped with its resource use. A process not reaped when its
// holder goes is killed and reaped then.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ReaderProcess {
 public:
  // nullopt when the program could not be started.
  static std::optional<ReaderProcess> Start(const std::string& program, const std::vector<std::string>& arguments,
                                            int socketFd, int answerFd);
  ReaderProcess(ReaderProcess&& other) noexcept;
  ReaderProcess& operator=(ReaderProcess&&) = delete;
  ~ReaderProcess();

  // Readable once the process has ended.
  int Pidfd() const { return pidfd_; }
  pid_t Pid() const { return pid_; }
  void Kill();

  struct End {
    int status = 0;             // as wait4 gives it
    uint64_t peakBytes = 0;     // its largest resident set
    bool killedHere = false;    // Kill() was called before it ended
  };
  // Waits for the process to end (after Kill, or once Pidfd is readable) and reaps it.
  End Reap();

 private:
  ReaderProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool killed_ = false;
  bool reaped_ = false;
};
