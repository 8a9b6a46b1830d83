/*
 * Makes folders by path and settles who owns or may read them. CreateFolders does the work for the
 * public functions and can note which folders it made itself, so that CreateFolderForDesktopUser
 * hands over just those and leaves existing ones with their owners. Paths in the checked home go
 * to OpenHomeFolder instead, which walks by descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "HomeFiles.h"
#include "StandardPaths.h"

namespace foundation {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir that accepts a folder already there (made by us earlier or by someone racing us).
bool MakeOne(const std::string& path, bool& made) {
  made = false;
  if (mkdir(path.c_str(), 0755) == 0) {
    made = true;
    return true;
  }
  // EEXIST is also the answer for a plain file of that name, so the type is checked; a link to a
  // folder passes.
  return errno == EEXIST && IsFolder(path);
}

bool CreateFolders(const std::string& path, bool intermediate, std::vector<std::string>* made) {
  if (path.empty()) return false;
  std::vector<std::string> steps;
  if (intermediate) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      // Skips the second of two slashes: "/a//b/c" gives the steps "/a", "/a//b" and, added below,
      // the whole path.
      if (path[slash - 1] != '/') steps.push_back(path.substr(0, slash));
    }
  }
  steps.push_back(path);
  for (const auto& step : steps) {
    if (intermediate && IsFolder(step)) continue;
    bool madeNow = false;
    if (!MakeOne(step, madeNow)) return false;
    if (madeNow && made != nullptr) made->push_back(step);
  }
  return true;
}

}  // namespace

std::string ParentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/a/b" gives "/a", "/a" gives "/", and a bare name gives the current folder.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool CreateFolder(const std::string& path, bool intermediate) { return CreateFolders(path, intermediate, nullptr); }

bool CreateFolderForDesktopUser(const std::string& path) {
  if (InCheckedHome(path)) return OpenHomeFolder(path, true).ok();
  std::vector<std::string> made;
  const bool created = CreateFolders(path, true, &made);
  // Runs even when a later step failed, so no folder made on the way stays root's.
  for (const auto& folder : made) HandToDesktopUser(folder);
  return created;
}

bool CreateLogFolder(const std::string& path) {
  if (!CreateFolder(path, true)) return false;
  if (geteuid() != 0) return true;
  // Root's logs carry what the desktop user's files held: only root reads them.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Checked and changed through one descriptor, so both concern the same folder. One that belongs
  // to another user is refused, not taken over.
  const bool own = fstat(fd, &info) == 0 && info.st_uid == 0 && ((info.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
  close(fd);
  return own;
}

}  // namespace foundation
