#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include <cstdlib>

#include "AtomicFile.h"
#include "PathRules.h"
#include "StandardPaths.h"
#include "UserFileRights.h"

namespace foundation {

namespace {

struct PasswordEntry {
  std::string name;
  std::string home;
  gid_t group = 0;
};

std::optional<PasswordEntry> LookUpUser(uid_t uid) {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 4096;
  // Entries with long fields answer ERANGE; grow the buffer a bounded number of times.
  for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
    std::vector<char> buffer(size);
    passwd entry{};
    passwd* result = nullptr;
    const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE) continue;
    if (error != 0 || result == nullptr) return std::nullopt;
    return PasswordEntry{entry.pw_name ? entry.pw_name : "", entry.pw_dir ? entry.pw_dir : "", entry.pw_gid};
  }
  return std::nullopt;
}

bool RunningAsRoot() { return geteuid() == 0; }

// The desktop user when files made by this root process must be handed over.
std::optional<PasswordEntry> OwnerToHandTo(uid_t& uid) {
  if (!RunningAsRoot()) return std::nullopt;
  uid = DesktopUserId();
  if (uid == 0) return std::nullopt;
  return LookUpUser(uid);
}

constexpr size_t kMaxProcFileBytes = 64 * 1024;

std::optional<uid_t> LoginUid() {
  auto text = ReadWholeFile("/proc/self/loginuid", kMaxProcFileBytes);
  if (!text) return std::nullopt;
  while (!text->empty() && text->back() == '\n') text->pop_back();
  return ParseUserId(*text);
}

}  // namespace

std::optional<uid_t> StarterRealUid() {
  const pid_t starter = getppid();
  const auto status = ReadWholeFile("/proc/" + std::to_string(starter) + "/status", kMaxProcFileBytes);
  // A starter that ended meanwhile may have left its number to another process; this one has
  // another parent then.
  if (!status || getppid() != starter) return std::nullopt;
  return RealUidFromStatus(*status);
}

void SettleDesktopUser() {
  if (!RunningAsRoot()) return;
  const EnvironmentLookup env = ProcessEnvironment();
  if (!ClaimConfirmed(env, KernelNamedCaller(StarterRealUid(), LoginUid()))) {
    unsetenv("PKEXEC_UID");
    unsetenv("SUDO_UID");
    return;
  }
  // The one DesktopUserId takes stays; the other would only be passed on.
  const bool byPkexec = env("PKEXEC_UID") && ParseUserId(*env("PKEXEC_UID"));
  unsetenv(byPkexec ? "SUDO_UID" : "PKEXEC_UID");
}

uid_t DesktopUserId() { return ResolveDesktopUserId(RunningAsRoot(), getuid(), ProcessEnvironment()); }

bool ActsForAnotherUser() { return RunningAsRoot() && DesktopUserId() != 0; }

std::string DesktopUserName() {
  const auto entry = LookUpUser(DesktopUserId());
  return entry ? entry->name : std::string();
}

gid_t DesktopUserGroupId() {
  if (const auto entry = LookUpUser(DesktopUserId())) return entry->group;
  return RunningAsRoot() ? 0 : getgid();
}

std::string DesktopUserHome() {
  // A process acting for itself takes the home it was given, as its user's other programs do;
  // root acting for another user trusts only the password database, never the caller's HOME.
  if (!ActsForAnotherUser()) {
    if (const auto home = ProcessEnvironment()("HOME"); home && !home->empty() && (*home)[0] == '/') return *home;
  }
  const uid_t uid = DesktopUserId();
  if (const auto entry = LookUpUser(uid); entry && !entry->home.empty()) return entry->home;
  return uid == 0 ? "/root" : "/";
}

FileUser FileUserOf(uid_t uid, gid_t gid) {
  FileUser user{uid, gid, {gid}};
  const auto entry = LookUpUser(uid);
  if (!entry) return user;
  // A list too short is answered with the length needed; the kernel takes at most 65536 groups.
  int count = 64;
  for (int attempt = 0; attempt < 2 && count > 0 && count <= 65536; ++attempt) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(entry->name.c_str(), gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<size_t>(count));
      user.groups = std::move(groups);
      break;
    }
  }
  return user;
}

std::optional<FileUser> DesktopFileUser() {
  if (!ActsForAnotherUser()) return std::nullopt;
  const uid_t uid = DesktopUserId();
  // A user the password database does not know writes with no group of root's: the overflow group.
  constexpr gid_t kNoGroup = 65534;
  const auto entry = LookUpUser(uid);
  return FileUserOf(uid, entry ? entry->group : kNoGroup);
}

void HandToDesktopUser(const std::string& path) {
  uid_t uid = 0;
  if (const auto owner = OwnerToHandTo(uid)) {
    // lchown: a symbolic link planted at the path must not redirect the change of owner.
    (void)lchown(path.c_str(), uid, owner->group);
  }
}

void HandDescriptorToDesktopUser(int fd) {
  uid_t uid = 0;
  if (const auto owner = OwnerToHandTo(uid)) (void)fchown(fd, uid, owner->group);
}

}  // namespace foundation
