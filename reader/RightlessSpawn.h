#pragma once
// The spawn behind ReaderProcess::Start (ReaderProcess.h says what the child is given and what it
// gives up). The child shares this process's memory until its exec and this process's other
// threads run on meanwhile: it makes only raw system calls - no allocation, no lock, none of the
// C library's set*id wrappers, which would change the rights of every thread of this process.

#include <sys/types.h>

struct RightlessSpawn {
  // Opened by this process at its first start and held for its life: the child runs it through
  // that descriptor (execveat), so no folder above it is searched with the child's user.
  const char* program;
  char* const* argv;
  int socketFd;  // becomes fd 3
  int answerFd;  // becomes fd 4
  unsigned mostThreads;
};

struct Spawned {
  pid_t pid = -1;
  int pidfd = -1;
  // When pid is -1: why (an errno), and whether the program itself could not be opened or run
  // (missing, not executable, its exec refused), which no later start mends.
  int error = 0;
  bool programRefused = false;
};

// The child running `spawn.program`, or pid -1 when it could not be started (nothing is left).
Spawned SpawnWithoutRights(const RightlessSpawn& spawn);

// Whether this root process's children now run as root: the kernel gave them neither a user nor
// a user namespace of their own (a container's root whose map lacks the readers' users, where
// namespaces are refused). They then refuse to run.
bool SpawnsRunAsRoot();
