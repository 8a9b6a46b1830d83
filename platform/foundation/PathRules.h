#pragma once

// The pure rules behind StandardPaths: every input is passed in, so both the root and the
// ordinary-user cases can be checked on any machine.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace foundation {

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The real process environment.
EnvironmentLookup ProcessEnvironment();

// A decimal user id as pkexec and sudo write it; nullopt for anything else.
std::optional<uid_t> ParseUserId(const std::string& text);

uid_t ResolveDesktopUserId(bool runningAsRoot, uid_t processUid, const EnvironmentLookup& env);

// The real user id on the "Uid:" line of a /proc/<pid>/status text; nullopt when there is none.
std::optional<uid_t> RealUidFromStatus(const std::string& statusText);
// The user the kernel names for a root run, from what no caller can set: the real user of the
// process that started the run (the caller's shell under pkexec), unless that is root (sudo becomes
// root wholly before it starts the command); then the user the login session began with
// (/proc/self/loginuid), unless unset or root. nullopt when neither names a user.
std::optional<uid_t> KernelNamedCaller(std::optional<uid_t> starterRealUid, std::optional<uid_t> loginUid);
// Whether the user PKEXEC_UID or SUDO_UID names for a root run (ResolveDesktopUserId) is the one
// the kernel names. A claim of root, or none, confirms nothing.
bool ClaimConfirmed(const EnvironmentLookup& env, std::optional<uid_t> kernelCaller);

// An XDG base folder: the variable when it holds an absolute path (the XDG rule: relative
// values are ignored), else home + fallback.
std::string ResolveXdgFolder(const EnvironmentLookup& env, const std::string& variable,
                             const std::string& home, const std::string& fallback);

std::string ResolveLogFolder(bool runningAsRoot, const std::string& home, const EnvironmentLookup& env);
std::string ResolveCacheFolder(const std::string& home, const EnvironmentLookup& env);
std::string ResolveConfigFolder(const std::string& home, const EnvironmentLookup& env);
std::string ResolveResourceDir(const std::string& executableDir, const EnvironmentLookup& env);

// The DESKTOP entry of a user-dirs.dirs text ("$HOME/..." or an absolute path); nullopt when
// absent or unusable.
std::optional<std::string> DesktopFromUserDirs(const std::string& userDirsText, const std::string& home);

}  // namespace foundation
