#pragma once
// This root process acting for a user, as a root run pkexec started for that user does:
// PKEXEC_UID names the user while the object lives, and is as it was afterwards. The user need not
// be in the password database: it writes with the overflow group then.
#include <sys/types.h>

#include <string>

#include "../platform/foundation/ScopedEnvironment.h"

class ActingForUser {
 public:
  explicit ActingForUser(uid_t user) { m_Environment.set("PKEXEC_UID", std::to_string(user)); }
  ActingForUser(const ActingForUser&) = delete;
  ActingForUser& operator=(const ActingForUser&) = delete;

 private:
  ScopedEnvironment m_Environment;
};
