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
