#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "RunInChild.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Points every per-user folder of the process at a temporary folder.
inline void UsePrivateFolders(ScopedEnvironment& environment, const TemporaryFolder& folder) {
  environment.set("XDG_CACHE_HOME", folder.file("cache"));
  environment.set("XDG_CONFIG_HOME", folder.file("config"));
  environment.set("XDG_STATE_HOME", folder.file("state"));
  environment.set("XDG_RUNTIME_DIR", folder.file("runtime"));
  environment.set("MIRENDALE_LOG_DIR", folder.file("logs"));
}

// An unprivileged user for checks that must hold for one: "nobody" when the suite runs as root,
// the suite's own user otherwise.
inline std::pair<uid_t, gid_t> OrdinaryUser() {
  if (::geteuid() != 0) return {::geteuid(), ::getegid()};
  const passwd* entry = ::getpwnam("nobody");
  return entry != nullptr ? std::pair<uid_t, gid_t>{entry->pw_uid, entry->pw_gid}
                          : std::pair<uid_t, gid_t>{65534, 65534};
}

// Gives the folder and everything in it to the ordinary user.
inline void HandToOrdinaryUser(const std::string& folder) {
  const auto [user, group] = OrdinaryUser();
  (void)!::lchown(folder.c_str(), user, group);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    (void)!::lchown(it->path().c_str(), user, group);
}

// In a child: becomes the ordinary user for good; false when that failed.
inline bool BecomeOrdinaryUser() {
  if (::geteuid() != 0) return true;
  const auto [user, group] = OrdinaryUser();
  if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) return false;
  // Keeps the sanitizers' helpers able to inspect the process.
  ::prctl(PR_SET_DUMPABLE, 1);
  return true;
}
