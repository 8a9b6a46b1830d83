#include "RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "FolderChain.h"

namespace foundation {

namespace {

bool IsPrivateFolderOf(const std::string& path, uid_t user) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & 077) == 0;
}

// Root acts on paths only where nobody else can change what they name: a folder another user can
// rename or replace by a link would have root make, write and remove there what that user chose.
bool TrustedAncestorsFor(uid_t user) { return user == 0; }

// The runtime folder of a user whose environment names none.
std::string OwnRuntimeFolder(uid_t user) {
  if (user == 0) return "/run/Mirendale";
  const std::string session = "/run/user/" + std::to_string(user);
  if (IsPrivateFolderOf(session, user)) return session + "/Mirendale";
  // No login session keeps a folder for the user (a start outside a desktop session).
  return "/dev/shm/Mirendale-" + std::to_string(user);
}

std::string RuntimeVariable() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  return value != nullptr ? value : "";
}

// The value when it names a runtime folder of the environment's own, with the user's own folder
// (what NameRuntimeFolder puts there) already worked out; "" otherwise. Root takes only a folder
// of its own (the caller's folder kept by "sudo -E" is not): root's and private, or missing on a
// path only root can change, where it makes it.
std::string GivenOf(const std::string& runtimeDirectory, const std::string& own, uid_t user) {
  if (runtimeDirectory.empty() || runtimeDirectory[0] != '/' || runtimeDirectory == own) return {};
  if (TrustedAncestorsFor(user)) {
    std::string ignored;
    if (WalkFolderChain(runtimeDirectory, user, true, FolderMaking::None, ignored) == FolderChainState::Refused) return {};
  }
  return runtimeDirectory;
}

// A fresh folder of the process's own in memory, for when its runtime folder cannot be had.
std::string MakeFreshRuntimeDirectory(uid_t user, std::string& error) {
  std::string pattern = "/dev/shm/Mirendale-" + std::to_string(user) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a runtime folder in /dev/shm: " + std::string(std::strerror(errno));
    return {};
  }
  return pattern;
}

// Names the folder in XDG_RUNTIME_DIR. A Wayland display named relative to the folder the
// environment named before is named by its full path, so the window still finds its display.
bool NameInEnvironment(const std::string& folder) {
  const std::string before = RuntimeVariable();
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0' && *wayland != '/' && !before.empty() && before[0] == '/' &&
      before != folder) {
    const std::string display = before + "/" + wayland;
    if (::setenv("WAYLAND_DISPLAY", display.c_str(), 1) != 0) return false;
  }
  return ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
}

}  // namespace

std::string RuntimeFolderFor(const std::string& runtimeDirectory, uid_t user) {
  const std::string own = OwnRuntimeFolder(user);
  const std::string given = GivenOf(runtimeDirectory, own, user);
  return given.empty() ? own : given + "/Mirendale";
}

std::string RuntimeFolder() { return RuntimeFolderFor(RuntimeVariable(), ::geteuid()); }

std::string GivenRuntimeDirectory() { return GivenOf(RuntimeVariable(), OwnRuntimeFolder(::geteuid()), ::geteuid()); }

bool NameRuntimeFolder(std::string& error) {
  const bool given = !GivenRuntimeDirectory().empty();
  const std::string folder = RuntimeFolder();
  if (MakePrivateFolder(folder, error)) return given || NameInEnvironment(folder);
  // Another user made the folder first, or it is not private: rather than go without a service
  // (and have Qt make one under /tmp), a fresh one nobody else can have made.
  const std::string refused = error;
  const std::string fresh = MakeFreshRuntimeDirectory(::geteuid(), error);
  if (fresh.empty() || !NameInEnvironment(fresh) || !MakePrivateFolder(RuntimeFolder(), error)) {
    error = refused + "; " + error;
    return false;
  }
  error = refused + "; the runtime folder is " + RuntimeFolder() + " instead";
  return true;
}

bool MakePrivateFolder(const std::string& path, std::string& error) {
  const uid_t user = ::geteuid();
  return WalkFolderChain(path, user, TrustedAncestorsFor(user), FolderMaking::All, error) == FolderChainState::Private;
}

bool MakePrivateFolderInPlace(const std::string& path, std::string& error) {
  const uid_t user = ::geteuid();
  switch (WalkFolderChain(path, user, TrustedAncestorsFor(user), FolderMaking::Last, error)) {
    case FolderChainState::Private:
      return true;
    case FolderChainState::Missing:
      error = "the folder " + path + " was to be made in is not there";
      return false;
    case FolderChainState::Refused:
      break;
  }
  return false;
}

}  // namespace foundation
