/*
 * Unlinks the paths in a task that owns the list, so the task can outlast the caller's wait.
 */
#include "UnlinkWithin.h"

#include <unistd.h>

#include <utility>

#include "RunWithin.h"

bool UnlinkWithin(std::vector<std::string> paths, std::chrono::steady_clock::time_point until) {
  if (paths.empty()) return true;
  return RunWithin(
      [paths = std::move(paths)] {
        for (const std::string& path : paths) ::unlink(path.c_str());
      },
      until);
}
