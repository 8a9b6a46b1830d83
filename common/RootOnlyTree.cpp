#include "RootOnlyTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// A bundle is a few levels deep; deeper folders are left as they are rather than holding a
// descriptor per level.
constexpr size_t kMaxDepth = 64;
constexpr mode_t kRootOnly = 0700;

void RestrictOpened(int fd) {
  (void)::fchown(fd, 0, 0);
  (void)::fchmod(fd, kRootOnly);
}

// Opens a name of `folder` without following a link; -1 when it is a link or anything but the
// kind asked for.
int OpenEntry(int folder, const char* name, int flags) {
  return ::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Restricts one entry of `folder`; answers the folder it names, opened for the walk, or nullptr.
DIR* RestrictEntry(int folder, const char* name, bool enterFolders) {
  struct stat seen {};
  if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return nullptr;
  if (S_ISLNK(seen.st_mode)) {
    (void)::fchownat(folder, name, 0, 0, AT_SYMLINK_NOFOLLOW);
    return nullptr;
  }
  if (S_ISDIR(seen.st_mode)) {
    if (!enterFolders) return nullptr;
    const int fd = OpenEntry(folder, name, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return nullptr;
    RestrictOpened(fd);
    DIR* inner = ::fdopendir(fd);
    if (inner == nullptr) ::close(fd);
    return inner;
  }
  if (!S_ISREG(seen.st_mode)) return nullptr;
  const int fd = OpenEntry(folder, name, O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat opened {};
  // What was opened must still be that one file, with no other name.
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == seen.st_ino &&
      opened.st_dev == seen.st_dev && opened.st_nlink == 1)
    RestrictOpened(fd);
  ::close(fd);
  return nullptr;
}

}  // namespace

bool RestrictTreeToRoot(const std::string& path) {
  const int top = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) return false;
  RestrictOpened(top);
  DIR* root = ::fdopendir(top);
  if (root == nullptr) {
    ::close(top);
    return false;
  }
  // Folders still to walk, each held open by its descriptor; the walk goes depth first.
  std::vector<DIR*> pending{root};
  while (!pending.empty()) {
    DIR* folder = pending.back();
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      ::closedir(folder);
      pending.pop_back();
      continue;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (DIR* inner = RestrictEntry(::dirfd(folder), entry->d_name, pending.size() < kMaxDepth))
      pending.push_back(inner);
  }
  return true;
}
