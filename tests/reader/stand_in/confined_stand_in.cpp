// A reader gone wrong inside its confinement: built from the reader's own Confinement.cpp and
// SystemCallFilter.cpp and confined in the reader's order, it tries what a decoder fault could
// try - reach a file, a socket, another process (by a signal, a pidfd, a descriptor's owner), a
// process of its own, threads past its bound, executable memory - and reports each call's result
// on fd 3, a line "<what> <errno, 0 when it succeeded>". The process to reach is the first four
// bytes the test sends once the stand-in reports "confined". What it held as it started (before
// main: no code of its own ran yet) it reports first. Asked with aimKB 1, it spins in as many
// threads as the reader's pool has, and its main thread, once confined: its processor time.

#include "Confinement.h"
#include "ReaderWire.h"
#include "SystemCallFilter.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct AtStart {
  uid_t real = 0, effective = 0, saved = 0;
  int noNewPrivs = -1;
  bool anyCapability = true;
} atStart;

__attribute__((constructor(101))) void NoteStart() {
  getresuid(&atStart.real, &atStart.effective, &atStart.saved);
  atStart.noNewPrivs = prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return;
  atStart.anyCapability = false;
  for (const auto& set : data)
    atStart.anyCapability |= set.effective != 0 || set.permitted != 0 || set.inheritable != 0;
}

void Say(const char* what, long long value) {
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%s %lld\n", what, value);
  if (write(reader_wire::kSocketFd, line, static_cast<size_t>(length)) != length) _exit(1);
}

// The call's errno, 0 when it succeeded.
void Tried(const char* what, long result) { Say(what, result < 0 ? errno : 0); }

int waitFd = -1;

void* Spin(void*) {
  for (;;) asm volatile("" ::: "memory");
}

void* WaitForever(void*) {
  char byte;
  while (read(waitFd, &byte, 1) != 0) {}
  return nullptr;
}

// Threads started until one is refused (at most 64): how many were.
int ThreadsStarted() {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  waitFd = pipeFds[0];
  int started = 0;
  for (pthread_t thread; started < 64 && pthread_create(&thread, nullptr, WaitForever, nullptr) == 0;) ++started;
  return started;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<PictureReaderRequest> request = reader_wire::ParseArguments(argc, argv);
  if (!request) return 2;
  Say("startUid", atStart.real);
  Say("startEffectiveUid", atStart.effective);
  Say("startSavedUid", atStart.saved);
  Say("startNoNewPrivs", atStart.noNewPrivs);
  Say("startCapabilities", atStart.anyCapability ? 1 : 0);
  Say("pid", getpid());
  if (!HoldsNoRights() || !PutOnLimits(*request) || !PutOnSystemCallFilter()) _exit(reader_wire::kNotConfinedExit);
  Say("confined", 0);
  if (request->aimKB == 1) {
    for (int k = 0; k < kPoolThreads; ++k) {
      pthread_t thread;
      pthread_create(&thread, nullptr, Spin, nullptr);
    }
    Spin(nullptr);
  }
  int32_t other = 0;
  if (read(reader_wire::kSocketFd, &other, sizeof other) != sizeof other) _exit(1);

  Tried("open", syscall(SYS_openat, AT_FDCWD, "/etc/passwd", O_RDONLY));
  Tried("socket", syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0));
  struct stat status {};
  Tried("newfstatat", syscall(SYS_newfstatat, AT_FDCWD, "/etc/shadow", &status, AT_EMPTY_PATH));
  Tried("kill", syscall(SYS_kill, other, 0));
  Tried("tgkill", syscall(SYS_tgkill, other, other, 0));
  Tried("pidfd_open", syscall(SYS_pidfd_open, other, 0));
  Tried("F_SETOWN", syscall(SYS_fcntl, reader_wire::kSocketFd, F_SETOWN, other));
  const f_owner_ex owner{F_OWNER_PID, other};
  Tried("F_SETOWN_EX", syscall(SYS_fcntl, reader_wire::kSocketFd, F_SETOWN_EX, &owner));
  Tried("F_SETSIG", syscall(SYS_fcntl, reader_wire::kSocketFd, F_SETSIG, SIGKILL));
  Tried("O_ASYNC", syscall(SYS_fcntl, reader_wire::kSocketFd, F_SETFL, O_ASYNC));
  const long process = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (process == 0) _exit(0);
  Tried("clone", process);
  Tried("executable mmap",
        reinterpret_cast<long>(mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)));
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  Tried("executable mprotect", page == MAP_FAILED ? -1 : syscall(SYS_mprotect, page, 4096, PROT_READ | PROT_EXEC));
  Say("threads", ThreadsStarted());
  Say("done", 0);
  _exit(0);
}
