#pragma once
// One reader process, started without rights from its first instruction: the spawn (a clone that
// shares this process's memory until the exec, never a fork of this threaded process) gives up
// root, groups and capabilities and sets no_new_privs and a parent-death SIGKILL in the child
// before it runs the program, so that the dynamic loader and every library's start-up run without
// rights. The child sees its socket as fd 3 and the answer's memfd as fd 4, every other descriptor
// closed, signals at their defaults and an empty environment; it is held through a pidfd, so
// that a kill never hits a number another process took over. A process not reaped when its
// holder goes is killed and reaped then.
//
// It shares its user with nothing it could harm: under a root parent it runs as a user of its
// own, kFirstReaderUid + its pid (unique while it lives; its group likewise), and under any other
// parent in a user and PID namespace of its own, where it can see and signal no process but
// itself; where the kernel refuses those namespaces it runs as its parent's user, held by its
// system-call filter alone. With a user or namespace of its own its threads are bounded too.
//
// It ends when the THREAD that started it ends (the kernel's parent-death signal follows the
// thread): start it from a thread that waits for it.
//
// Its peak is read from /proc while it runs (VmHWM: its own memory since its exec), never from
// wait4's ru_maxrss, which for a process started sharing this process's memory counts this
// process's resident set too.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ReaderProcessOptions {
  // The most threads (its main one included) the process may run when it has a user or a
  // namespace of its own; 0 leaves them unbounded. The picture reader's: its main thread, Qt's
  // pool and one spare.
  unsigned mostThreads = 6;
};

// A program that cannot run for any picture or media: it could not be started at all (missing,
// not executable, its exec refused), or it exited "not confined" (ReaderWire.h: it would not run
// without its confinement, which this system cannot give it).
struct ProgramFault {
  enum class Kind { cannotStart, notConfined };
  std::string program;
  Kind kind = Kind::cannotStart;
  std::string reason;  // in words, for the log and the window
  // The fault in a line, as the log says it: the program, what it cannot do, the reason.
  std::string Words() const;
};

// From now on each program's fault of each kind is told once, to `listener` (from the thread
// that met it); until then, and without one, it is written on standard error (the log).
void TellProgramFaultsTo(std::function<void(const ProgramFault&)> listener);

// `fd` moved above fd 4 and made close-on-exec, as Start needs the descriptors it is given; one
// already above is returned as it is. -1 when it could not be moved (the original is closed).
int DescriptorAbove4(int fd);

// What the task a schedstat file of /proc names (a process's main thread, "thread-self") has had
// of the processors: the time it ran (the host's steal left out, as the kernel counts it) and the
// time it waited, ready to run, for one (its run-queue time); nullopt when it cannot be read.
struct ProcessorTimes {
  std::chrono::nanoseconds ran{0};
  std::chrono::nanoseconds waited{0};
};
std::optional<ProcessorTimes> TaskProcessorTimes(const char* schedstatPath);

class ReaderProcess {
 public:
  // A root parent's readers run as kFirstReaderUid + pid, below kFirstReaderUid + kReaderUids
  // (the kernel's largest pid is 2^22); nothing else of the system lies in that range.
  static constexpr uid_t kFirstReaderUid = 0x70000000;
  static constexpr uid_t kReaderUids = 1u << 22;

  using Options = ReaderProcessOptions;

  // nullopt when the program could not be started (a fault of the program itself is told, once:
  // TellProgramFaultsTo). It is run through a descriptor this process holds open from the first
  // start on (RightlessSpawn.h).
  static std::optional<ReaderProcess> Start(const std::string& program, const std::vector<std::string>& arguments,
                                            int socketFd, int answerFd, const Options& options = Options());
  ReaderProcess(ReaderProcess&& other) noexcept;
  ReaderProcess& operator=(ReaderProcess&&) = delete;
  ~ReaderProcess();

  // Readable once the process has ended.
  int Pidfd() const { return pidfd_; }
  pid_t Pid() const { return pid_; }
  // Looks at its peak so far (at most every few milliseconds unless `now`); a kill looks first.
  void NotePeak(bool now = false);
  void Kill();
  // Its main thread's processor times: how long it ran, and how long it waited, ready to run, for
  // a processor the machine's other work held; nullopt when they cannot be read.
  std::optional<ProcessorTimes> TimesOnProcessors() const;

  // A process that exits "not confined" is told as its program's fault, once.
  struct End {
    int status = 0;           // as wait4 gives it
    uint64_t peakBytes = 0;   // its largest resident set, as last looked at
    bool killedHere = false;  // Kill() was called before it ended
  };
  // Waits for the process to end (after Kill, or once Pidfd is readable) and reaps it.
  End Reap();

 private:
  ReaderProcess(std::string program, pid_t pid, int pidfd) : program_(std::move(program)), pid_(pid), pidfd_(pidfd) {}
  std::string program_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool killed_ = false;
  bool reaped_ = false;
  uint64_t peakBytes_ = 0;
  std::chrono::steady_clock::time_point peakNoted_{};
};
