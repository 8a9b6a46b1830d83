#pragma once

#include <string>
#include <vector>

// The process's environment as it stood when taken. A connection is made on a thread of its own,
// which must not read the live environment while the thread that asked for it may still change it
// (setenv moves the table that getenv walks).
struct XPCEnvironment {
  std::vector<std::string> variables;  // "NAME=value"

  static XPCEnvironment Current();

  // The value of the variable, or null when it is not set.
  const char* Find(const char* name) const;
  // The value, or "" when it is not set.
  std::string Get(const char* name) const;
};
