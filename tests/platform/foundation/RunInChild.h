#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs the body in a forked child and answers its wait status. The body normally ends the
// process itself; returning from it ends the child with status 99.
inline int RunInChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}
