/*
 * Works out from text and an environment lookup handed in which user a root process acts for, and
 * where the log, cache, configuration, resource and desktop folders lie. Nothing here reads files
 * or checks that a folder exists, so the rules can be run on made-up input; ProcessEnvironment
 * supplies the lookup for the real process. User ids in text go through ParseUserId. The id
 * ResolveDesktopUserId takes from the environment is a claim, which ClaimConfirmed holds against a
 * caller id such as KernelNamedCaller picks.
 */
#include "PathRules.h"

#include <cstdlib>
#include <limits>
#include <sstream>

namespace foundation {

namespace {

bool IsAbsolute(const std::optional<std::string>& path) { return path && !path->empty() && (*path)[0] == '/'; }

// An empty folder gives the bare name, a relative path; "/" and "share" give "/share", without a
// doubled slash.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string TrimSpaces(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value of a shell-style double-quoted word, backslash escapes resolved.
std::optional<std::string> UnquoteShellWord(const std::string& word) {
  if (word.size() < 2 || word.front() != '"') return std::nullopt;
  std::string value;
  for (size_t i = 1; i < word.size(); ++i) {
    const char c = word[i];
    // The closing quote must end the word: "a"b is refused rather than cut to a.
    if (c == '"') return i + 1 == word.size() ? std::optional<std::string>(value) : std::nullopt;
    if (c == '\\' && i + 1 < word.size()) {
      // The escaped character is taken as it stands, so \" does not end the word.
      value += word[++i];
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<uid_t> ParseUserId(const std::string& text) {
  // Ten digits are enough for the largest 32-bit id and keep the sum below from overflowing 64
  // bits.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // (uid_t)-1 means "no user" to chown and friends.
  if (value >= std::numeric_limits<uid_t>::max()) return std::nullopt;
  return static_cast<uid_t>(value);
}

// A PKEXEC_UID that does not parse falls through to SUDO_UID, but one of 0 is returned at once.
// For a root process 0 means that no other user is named.
uid_t ResolveDesktopUserId(bool runningAsRoot, uid_t processUid, const EnvironmentLookup& env) {
  if (!runningAsRoot) return processUid;
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    if (const auto text = env(variable)) {
      if (const auto uid = ParseUserId(*text)) return *uid;
    }
  }
  return 0;
}

std::optional<uid_t> RealUidFromStatus(const std::string& statusText) {
  std::istringstream lines(statusText);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    // The first of the line's ids is the real one: "Uid: 1000 0 0 0" gives 1000.
    std::istringstream fields(line.substr(4));
    std::string real;
    if (!(fields >> real)) return std::nullopt;
    return ParseUserId(real);
  }
  return std::nullopt;
}

// Root as starter does not tell who asked, so a starter of 0 with a login id of 1000 gives 1000.
std::optional<uid_t> KernelNamedCaller(std::optional<uid_t> starterRealUid, std::optional<uid_t> loginUid) {
  if (starterRealUid && *starterRealUid != 0) return starterRealUid;
  if (loginUid && *loginUid != 0) return loginUid;
  return std::nullopt;
}

bool ClaimConfirmed(const EnvironmentLookup& env, std::optional<uid_t> kernelCaller) {
  // Passing true makes the variables count whatever user this process runs as.
  const uid_t claimed = ResolveDesktopUserId(true, 0, env);
  return claimed != 0 && kernelCaller && *kernelCaller == claimed;
}

std::string ResolveXdgFolder(const EnvironmentLookup& env, const std::string& variable,
                             const std::string& home, const std::string& fallback) {
  const auto value = env(variable);
  // A relative or empty value is ignored, as the XDG rules ask, and the fallback below the home is
  // used.
  if (IsAbsolute(value)) return *value;
  return JoinPath(home, fallback);
}

std::string ResolveLogFolder(bool runningAsRoot, const std::string& home, const EnvironmentLookup& env) {
  const auto overridden = env("MIRENDALE_LOG_DIR");
  // The override comes before the root case, so it holds for root too, and it may be relative.
  if (overridden && !overridden->empty()) return *overridden;
  if (runningAsRoot) return "/var/log/Mirendale";
  return JoinPath(ResolveXdgFolder(env, "XDG_STATE_HOME", home, ".local/state"), "Mirendale/Logs");
}

std::string ResolveCacheFolder(const std::string& home, const EnvironmentLookup& env) {
  return JoinPath(ResolveXdgFolder(env, "XDG_CACHE_HOME", home, ".cache"), "Mirendale");
}

std::string ResolveConfigFolder(const std::string& home, const EnvironmentLookup& env) {
  return JoinPath(ResolveXdgFolder(env, "XDG_CONFIG_HOME", home, ".config"), "Mirendale");
}

std::string ResolveResourceDir(const std::string& executableDir, const EnvironmentLookup& env) {
  const auto overridden = env("MIRENDALE_RESOURCE_DIR");
  if (overridden && !overridden->empty()) return *overridden;
  // The folder above the program's, named without a ".." step: the program's own path is already
  // whole (read from the kernel), and a path that steps out of a folder is refused wherever the
  // files are read with a user's rights (a build in that user's home, run as root acting for them).
  const size_t slash = executableDir.find_last_of('/');
  // "/opt/app/bin" gives "/opt/app", "/bin" gives "/", and a name without a slash gives the
  // current folder.
  const std::string above = slash == std::string::npos ? "." : slash == 0 ? "/" : executableDir.substr(0, slash);
  return JoinPath(above, "share/mirendale");
}

std::optional<std::string> DesktopFromUserDirs(const std::string& userDirsText, const std::string& home) {
  std::istringstream lines(userDirsText);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    line = TrimSpaces(line);
    static const std::string kKey = "XDG_DESKTOP_DIR=";
    if (line.compare(0, kKey.size(), kKey) != 0) continue;
    const auto value = UnquoteShellWord(TrimSpaces(line.substr(kKey.size())));
    if (!value) continue;
    static const std::string kHome = "$HOME";
    if (value->compare(0, kHome.size(), kHome) == 0) {
      const std::string rest = value->substr(kHome.size());
      // "$HOMEwork" names another variable, so the line is skipped and an earlier match stands.
      if (!rest.empty() && rest[0] != '/') continue;
      const auto tailStart = rest.find_first_not_of('/');
      // "$HOME/" means the home itself; leading slashes are dropped so that "$HOME//Desk" joins
      // with one.
      found = tailStart == std::string::npos ? home : JoinPath(home, rest.substr(tailStart));
    } else if (!value->empty() && (*value)[0] == '/') {
      found = *value;
    }
  }
  // The last usable line wins, as it would if a shell ran the assignments in order.
  return found;
}

}  // namespace foundation
