#pragma once
// This root process acting for a user, as a root run pkexec started for that user does:
// PKEXEC_UID names the user while the object lives, and is as it was afterwards. The user need not
// be in the password database: it writes with the overflow group then.
#include <sys/types.h>

#include <cstdlib>
#include <optional>
#include <string>

class ActingForUser {
 public:
  explicit ActingForUser(uid_t user) {
    if (const char* before = std::getenv("PKEXEC_UID")) m_Before = before;
    ::setenv("PKEXEC_UID", std::to_string(user).c_str(), 1);
  }
  ~ActingForUser() {
    if (m_Before)
      ::setenv("PKEXEC_UID", m_Before->c_str(), 1);
    else
      ::unsetenv("PKEXEC_UID");
  }
  ActingForUser(const ActingForUser&) = delete;
  ActingForUser& operator=(const ActingForUser&) = delete;

 private:
  std::optional<std::string> m_Before;
};
