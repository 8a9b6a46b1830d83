/*
 * Opens a path from "/" downwards, one openat for each component, and checks every folder through
 * the descriptor just opened. The next step starts from that same descriptor, so renaming a folder
 * after its check cannot change where the walk goes on. Components splits the path first; the
 * shorter WalkFolderChain runs the longer one and drops the folder it hands back. A walk ends as
 * Private, Missing or Refused, and only Refused sets the error text.
 */
#include "FolderChain.h"

#include "HomeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace foundation {

namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  // Starts behind the leading slash and drops empty parts: "/a//b/" gives "a" and "b", and "/"
  // gives nothing.
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

FolderChainState WalkFolderChain(const std::string& path, uid_t user, bool trustedAncestors, FolderMaking make,
                                 std::string& error) {
  HeldFolder ignored;
  return WalkFolderChain(path, user, trustedAncestors, make, error, ignored);
}

FolderChainState WalkFolderChain(const std::string& path, uid_t user, bool trustedAncestors, FolderMaking make,
                                 std::string& error, HeldFolder& held) {
  auto refuse = [&error](std::string text) {
    error = std::move(text);
    return FolderChainState::Refused;
  };
  if (path.empty() || path[0] != '/') return refuse("\"" + path + "\" is not an absolute path");
  const std::vector<std::string> parts = Components(path);
  if (parts.empty()) return refuse("/ cannot be a private folder");
  HeldFolder folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd() < 0) return refuse(std::string("cannot open /: ") + std::strerror(errno));
  std::string reached;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    reached += "/" + part;
    if (part == "." || part == "..") return refuse(path + " has \"" + part + "\" in it");
    const bool last = i + 1 == parts.size();
    // The last folder is never opened through a link; one above it is only when the caller did not
    // ask for trusted ancestors.
    const int follow = last || trustedAncestors ? O_NOFOLLOW : 0;
    HeldFolder next(::openat(folder.fd(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | follow));
    if (next.fd() < 0 && errno == ENOENT) {
      if (make == FolderMaking::None || (make == FolderMaking::Last && !last)) return FolderChainState::Missing;
      // EEXIST means somebody made the folder since the openat above; it is opened again and
      // checked like one that was there all along.
      if (::mkdirat(folder.fd(), part.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse("cannot create " + reached + ": " + std::strerror(errno));
      next = HeldFolder(::openat(folder.fd(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | follow));
    }
    if (next.fd() < 0) {
      if (errno == ENOTDIR || errno == ELOOP) return refuse(reached + " is not a folder (a link or a file)");
      return refuse("cannot open " + reached + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(next.fd(), &info) != 0) return refuse("cannot inspect " + reached + ": " + std::strerror(errno));
    if (last) {
      if (info.st_uid != user) return refuse(reached + " belongs to another user");
      // 0700 passes; 0750 leaves 050 under the mask and is refused.
      if ((info.st_mode & 077) != 0) return refuse(reached + " is open to other users");
    } else if (trustedAncestors) {
      if (info.st_uid != 0 && info.st_uid != user) return refuse(reached + " belongs to another user");
      // A sticky 1777 folder passes, while 0775 is refused.
      if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        return refuse(reached + " may be changed by other users");
    }
    folder = std::move(next);
  }
  // Set only here, so a walk that is refused or finds a folder missing leaves the caller's `held`
  // as it was.
  held = std::move(folder);
  return FolderChainState::Private;
}

}  // namespace foundation
