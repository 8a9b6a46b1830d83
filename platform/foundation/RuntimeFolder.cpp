#include "RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "StandardPaths.h"

namespace foundation {

namespace {

bool IsPrivateFolderOf(const std::string& path, uid_t user, std::string* error = nullptr) {
  auto fail = [error](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
  };
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail("cannot inspect " + path + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fail(path + " is not a folder");
  if (info.st_uid != user) return fail(path + " belongs to another user");
  if ((info.st_mode & 077) != 0) return fail(path + " is open to other users");
  return true;
}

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
// (what NameRuntimeFolder puts there) already worked out; "" otherwise.
std::string GivenOf(const std::string& runtimeDirectory, const std::string& own) {
  if (runtimeDirectory.empty() || runtimeDirectory[0] != '/' || runtimeDirectory == own) return {};
  return runtimeDirectory;
}

}  // namespace

std::string RuntimeFolderFor(const std::string& runtimeDirectory, uid_t user) {
  const std::string own = OwnRuntimeFolder(user);
  const std::string given = GivenOf(runtimeDirectory, own);
  return given.empty() ? own : given + "/Mirendale";
}

std::string RuntimeFolder() { return RuntimeFolderFor(RuntimeVariable(), ::geteuid()); }

std::string GivenRuntimeDirectory() { return GivenOf(RuntimeVariable(), OwnRuntimeFolder(::geteuid())); }

bool NameRuntimeFolder(std::string& error) {
  const std::string value = RuntimeVariable();
  if (!value.empty() && value[0] == '/') return true;
  const std::string folder = OwnRuntimeFolder(::geteuid());
  if (!MakePrivateFolder(folder, error)) return false;
  return ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
}

bool MakePrivateFolder(const std::string& path, std::string& error) {
  if (!CreateFolder(ParentFolder(path), true) || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  return IsPrivateFolderOf(path, ::geteuid(), &error);
}

}  // namespace foundation
