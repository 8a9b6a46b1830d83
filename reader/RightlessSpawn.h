#pragma once
// The spawn behind ReaderProcess::Start (ReaderProcess.h says what the child is given and what it
// gives up). The child shares this process's memory until its exec and this process's other
// threads run on meanwhile: it makes only raw system calls - no allocation, no lock, none of the
// C library's set*id wrappers, which would change the rights of every thread of this process.

#include <sys/types.h>

struct RightlessSpawn {
  const char* program;
  char* const* argv;
  int socketFd;  // becomes fd 3
  int answerFd;  // becomes fd 4
  unsigned mostThreads;
};

struct Spawned {
  pid_t pid = -1;
  int pidfd = -1;
};

// The child running `spawn.program`, or pid -1 when it could not be started (nothing is left).
Spawned SpawnWithoutRights(const RightlessSpawn& spawn);
