#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

// Test helpers for the system tools that make images and attach them.
inline bool HaveTool(const std::string& tool) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    if (::access((dir + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a fixed command line of the test's own (its only outside text is a temp path it made).
inline bool RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
