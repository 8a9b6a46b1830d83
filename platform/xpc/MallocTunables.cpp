#include "MallocTunables.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Set for the process started again, so that a setting the C library drops (as for a program
// running with raised rights) never makes it start again and again.
constexpr const char* kRestartedVariable = "MIRENDALE_MALLOC_TUNED";

}  // namespace

std::string TunablesWithHugePageMalloc(const char* current) {
  const std::string setting = std::string(kHugePageMalloc) + "=1";
  if (current == nullptr || *current == '\0') return setting;
  std::string tunables = current;
  if (tunables.find(kHugePageMalloc) == std::string::npos) tunables += ":" + setting;
  return tunables;
}

void RestartWithHugePageMalloc(char** argv) {
  const char* current = std::getenv(kMallocTunablesVariable);
  if ((current != nullptr && std::strstr(current, kHugePageMalloc) != nullptr) || std::getenv(kRestartedVariable))
    return;
  const std::string tunables = TunablesWithHugePageMalloc(current);
  if (::setenv(kMallocTunablesVariable, tunables.c_str(), 1) != 0 || ::setenv(kRestartedVariable, "1", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again: go on as we are.
  ::unsetenv(kRestartedVariable);
  if (current)
    ::setenv(kMallocTunablesVariable, current, 1);
  else
    ::unsetenv(kMallocTunablesVariable);
}
