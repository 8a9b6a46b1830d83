#pragma once
// One reader process: started by posix_spawn (never a fork of this threaded process) with its
// socket as fd 3 and the answer's memfd as fd 4, every other descriptor closed, signals at their
// defaults and an empty environment; held through a pidfd, so that a kill never hits a number
// another process took over. A process not reaped when its holder goes is killed and reaped then.
//
// Its peak is read from /proc while it runs (VmHWM: its own memory since its exec), never from
// wait4's ru_maxrss, which for a process started sharing this process's memory (posix_spawn's
// vfork) counts this process's resident set too.

#include <sys/types.h>

#include <chrono>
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
  // Looks at its peak so far (at most every few milliseconds unless `now`); a kill looks first.
  void NotePeak(bool now = false);
  void Kill();
  // How long it has waited, ready to run, for a processor the machine's other work held: its
  // main thread's run-queue time; nullopt when it cannot be read.
  std::optional<std::chrono::milliseconds> WaitedForProcessor() const;

  struct End {
    int status = 0;           // as wait4 gives it
    uint64_t peakBytes = 0;   // its largest resident set, as last looked at
    bool killedHere = false;  // Kill() was called before it ended
  };
  // Waits for the process to end (after Kill, or once Pidfd is readable) and reaps it.
  End Reap();

 private:
  ReaderProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool killed_ = false;
  bool reaped_ = false;
  uint64_t peakBytes_ = 0;
  std::chrono::steady_clock::time_point peakNoted_{};
};
