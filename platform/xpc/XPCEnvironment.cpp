/*
 * Copies the environment into strings of its own and looks names up there, so later setenv calls
 * change no result.
 */
#include "XPCEnvironment.h"

#include <cstring>

extern char** environ;

XPCEnvironment XPCEnvironment::Current() {
  XPCEnvironment taken;
  for (char** entry = environ; entry && *entry; ++entry) taken.variables.emplace_back(*entry);
  return taken;
}

const char* XPCEnvironment::Find(const char* name) const {
  const size_t length = std::strlen(name);
  // The '=' must follow directly: looking for "PATH" passes over "PATHEXT=x". The first match
  // wins.
  for (const std::string& variable : variables)
    if (variable.size() > length && variable.compare(0, length, name) == 0 && variable[length] == '=')
      return variable.c_str() + length + 1;
  return nullptr;
}

std::string XPCEnvironment::Get(const char* name) const {
  const char* value = Find(name);
  return value ? value : "";
}
