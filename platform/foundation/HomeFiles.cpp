/*
 * Lets root read, make and remove things in the desktop user's home while refusing links and
 * folders that others can change below that home. WalkApplies decides whether this care is needed;
 * if not, plain path calls do the work. Otherwise OpenChecked goes down from the home by
 * descriptor, OpenStep judges each folder, and the last name is used relative to the folder
 * reached. PrepareHomeWalk must run before OpenPreparedFolder: it does the lookups that allocate,
 * so that the later walk needs system calls only.
 */
#include "HomeFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "AtomicFile.h"
#include "FolderChain.h"
#include "LogLine.h"
#include "StandardPaths.h"

namespace foundation {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Removal goes no deeper: the trees removed are the application's own, a few levels deep.
constexpr int kMaxTreeDepth = 64;

// Who the walk answers to.
struct HomeOwner {
  uid_t uid = 0;
  gid_t group = 0;
};

// Where a path lies in the home of the user root acts for: the home and the part below it.
// False when the process is not root acting for another user, or the path lies elsewhere.
bool WalkApplies(const std::string& path, std::string& home, std::string& rest, HomeOwner& owner) {
  // The test for root comes early, so an ordinary process never gets to the password database
  // here.
  if (path.empty() || path[0] != '/' || geteuid() != 0) return false;
  owner.uid = DesktopUserId();
  if (owner.uid == 0) return false;
  owner.group = DesktopUserGroupId();
  home = DesktopUserHome();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // With "/" as home every absolute path lies in it, and the prefix test below would find no slash
  // behind the home.
  if (home == "/") {
    rest = path.substr(1);
    return true;
  }
  if (path.compare(0, home.size(), home) != 0) return false;
  if (path.size() == home.size()) {
    rest.clear();
    return true;
  }
  // A shared prefix is not enough: for the home "/home/u", "/home/u/x" leaves "x", but
  // "/home/user2/x" has an "s" here and lies elsewhere.
  if (path[home.size()] != '/') return false;
  rest = path.substr(home.size() + 1);
  return true;
}

// A folder the user may hold root's files in: nobody but the user or root can change its entries.
bool Trusted(const struct stat& info, uid_t user, const char** why) {
  if (!S_ISDIR(info.st_mode)) {
    *why = "not a folder on the way";
    return false;
  }
  if (info.st_uid != user && info.st_uid != 0) {
    *why = "a folder of another user on the way";
    return false;
  }
  // The sticky bit does not help here, unlike in the folder chain: 0755 passes, while 0775 and
  // 1777 both fail.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = "a folder others may write into on the way";
    return false;
  }
  return true;
}

// One step down; `why` stays null when the folder is simply missing.
int OpenStep(int parent, const char* name, const HomeOwner& owner, bool create, mode_t mode, const char** why) {
  int fd = openat(parent, name, kFolderFlags);
  if (fd < 0 && errno == ENOENT && create) {
    if (mkdirat(parent, name, mode) == 0) {
      fd = openat(parent, name, kFolderFlags);
      // Root owns what it has just made; the handover lets the user's own programs write in it.
      if (fd >= 0) (void)fchown(fd, owner.uid, owner.group);
    } else if (errno == EEXIST) {
      // Another process made the folder first. It keeps its owner and has to pass the same check
      // as any other.
      fd = openat(parent, name, kFolderFlags);
    }
  }
  if (fd < 0) {
    // O_NOFOLLOW and O_DIRECTORY answer a link or a file with one of these two errors. ENOENT sets
    // no reason, so a folder that is simply missing is not logged.
    if (errno == ELOOP || errno == ENOTDIR)
      *why = "a link or no folder on the way";
    else if (errno != ENOENT)
      *why = "a folder on the way that cannot be opened";
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !Trusted(info, owner.uid, why)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens home/rest one folder at a time (async-signal-safe: no allocation, system calls only).
int OpenChecked(const char* home, const char* rest, const HomeOwner& owner, bool create, mode_t mode,
                const char** why) {
  // Opened without O_NOFOLLOW, so the home itself may be a link; what it leads to must still pass
  // the check below.
  int current = open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) {
    if (errno != ENOENT) *why = "a home that cannot be opened";
    return -1;
  }
  struct stat info {};
  if (fstat(current, &info) != 0 || !Trusted(info, owner.uid, why)) {
    close(current);
    return -1;
  }
  // A fixed buffer, because this walk may not allocate; longer names are turned down before the
  // copy.
  char name[NAME_MAX + 1];
  for (const char* at = rest; *at != '\0';) {
    if (*at == '/') {
      ++at;
      continue;
    }
    size_t length = 0;
    while (at[length] != '\0' && at[length] != '/') ++length;
    // ".." would climb out of the folder just checked, so a path holding it is refused rather than
    // resolved.
    const bool dots = (length == 1 && at[0] == '.') || (length == 2 && at[0] == '.' && at[1] == '.');
    if (length > NAME_MAX || dots) {
      *why = "a step out of its folder on the way";
      close(current);
      return -1;
    }
    memcpy(name, at, length);
    name[length] = '\0';
    at += length;
    const int next = OpenStep(current, name, owner, create, mode, why);
    // Closed whether or not the step worked: the walk keeps one descriptor from step to step, and
    // the last goes to the caller.
    close(current);
    if (next < 0) return -1;
    current = next;
  }
  return current;
}

void NoteLeftAlone(const std::string& path, const char* why) {
  // No reason means the folder was only missing, which is no refusal and needs no log line.
  if (why != nullptr) WriteLogLine("Left alone as root: " + path + " (" + why + ")");
}

std::string NameIn(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the folders of a path that are missing, one mkdir a step (async-signal-safe).
void MakeFoldersOf(const char* folder, mode_t mode) {
  char path[PATH_MAX];
  const size_t length = strlen(folder);
  // A path that does not fit is not cut short, which would make folders of another name; nothing
  // is made.
  if (length >= sizeof(path)) return;
  memcpy(path, folder, length + 1);
  for (char* at = path + 1; *at != '\0'; ++at) {
    if (*at != '/') continue;
    *at = '\0';
    // Results are ignored because most steps exist already; a real failure shows when the caller
    // opens the folder. For "/a/b/c" this tries "/a" and "/a/b" with 0755, and the line after the
    // loop makes "/a/b/c" with the caller's mode.
    mkdir(path, 0755);
    *at = '/';
  }
  mkdir(path, mode);
}

// What a folder must match before RemoveTree empties it: the file system the removal began on and,
// when `checked` is set, an owner that is `user` or root.
struct TreeRule {
  dev_t device = 0;
  bool checked = false;
  uid_t user = 0;
};

// Empties a folder before removing it, children first. Nothing is reported: whatever cannot be
// removed stays, and so do the folders above it.
void RemoveTree(int parent, const std::string& name, const TreeRule& rule, int depth) {
  struct stat info {};
  if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  // The stat does not follow links, so a link is removed itself and its target is left alone.
  if (!S_ISDIR(info.st_mode)) {
    (void)unlinkat(parent, name.c_str(), 0);
    return;
  }
  if (depth >= kMaxTreeDepth) return;
  const int fd = openat(parent, name.c_str(), kFolderFlags);
  if (fd < 0) return;
  struct stat opened {};
  // Looks at the folder actually opened, which may no longer be the one the stat above saw.
  // Another device number means something is mounted there, and its contents are not touched.
  if (fstat(fd, &opened) != 0 || opened.st_dev != rule.device ||
      (rule.checked && opened.st_uid != rule.user && opened.st_uid != 0)) {
    close(fd);
    return;
  }
  // From here on the stream owns the descriptor and closedir closes it; only a failed fdopendir
  // leaves that to us.
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return;
  }
  // Names first: removing while reading may skip entries.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  for (const auto& child : names) RemoveTree(dirfd(folder), child, rule, depth + 1);
  closedir(folder);
  (void)unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

HeldFolder::~HeldFolder() {
  if (m_Fd >= 0) close(m_Fd);
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (m_Fd >= 0) close(m_Fd);
    // The source gives up its descriptor, so that two objects never close the same number.
    m_Fd = other.m_Fd;
    other.m_Fd = -1;
  }
  return *this;
}

// Names the folder by its descriptor, so it holds only in this process and while this object keeps
// the folder open.
std::string HeldFolder::path() const { return "/proc/self/fd/" + std::to_string(m_Fd); }

bool InCheckedHome(const std::string& path) {
  std::string home;
  std::string rest;
  HomeOwner owner;
  return WalkApplies(path, home, rest, owner);
}

HeldFolder OpenHomeFolder(const std::string& path, bool create) {
  std::string home;
  std::string rest;
  HomeOwner owner;
  if (!WalkApplies(path, home, rest, owner)) {
    // CreateFolderForDesktopUser comes back to OpenHomeFolder only for paths in the checked home.
    // This path has just failed that test, so the two do not call each other in circles.
    if (create && !CreateFolderForDesktopUser(path)) return HeldFolder();
    return HeldFolder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  const char* why = nullptr;
  const int fd = OpenChecked(home.c_str(), rest.c_str(), owner, create, 0755, &why);
  if (fd < 0) NoteLeftAlone(path, why);
  return HeldFolder(fd);
}

std::optional<std::string> ReadHomeFile(const std::string& path, size_t maxBytes) {
  if (!InCheckedHome(path)) return ReadWholeFile(path, maxBytes);
  const HeldFolder folder = OpenHomeFolder(ParentFolder(path), false);
  if (!folder.ok()) return std::nullopt;
  // O_NONBLOCK: a FIFO planted there must not hang the open.
  const int fd = openat(folder.fd(), NameIn(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) NoteLeftAlone(path, "a link");
    return std::nullopt;
  }
  struct stat info {};
  std::optional<std::string> contents;
  // A file of a third user is not read, although root could; the user's own and root's are.
  if (fstat(fd, &info) == 0 && info.st_uid != DesktopUserId() && info.st_uid != 0)
    NoteLeftAlone(path, "a file of another user");
  else
    contents = ReadWholeDescriptor(fd, maxBytes);
  close(fd);
  return contents;
}

bool HomeFileExists(const std::string& path) {
  if (!InCheckedHome(path)) return access(path.c_str(), F_OK) == 0;
  const HeldFolder folder = OpenHomeFolder(ParentFolder(path), false);
  struct stat info {};
  // Does not follow a link, so a dangling one counts as existing here, while access above says it
  // does not.
  return folder.ok() && fstatat(folder.fd(), NameIn(path).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool RemoveHomeFile(const std::string& path) {
  if (!InCheckedHome(path)) return unlink(path.c_str()) == 0;
  const HeldFolder folder = OpenHomeFolder(ParentFolder(path), false);
  // Flags of 0 remove a file or a link but not a folder; trees go through RemoveHomeTree.
  return folder.ok() && unlinkat(folder.fd(), NameIn(path).c_str(), 0) == 0;
}

HeldFolder OpenOwnFolder(const std::string& path) {
  if (!ActsForAnotherUser()) return OpenHomeFolder(path, true);
  std::string error;
  HeldFolder held;
  // As root for another user the folder must be root's own, closed to everybody else, with no link
  // on the way. On failure `held` stays empty, which the caller has to test.
  if (WalkFolderChain(path, 0, true, FolderMaking::All, error, held) != FolderChainState::Private)
    WriteLogLine("Left alone as root: " + error);
  return held;
}

void RemoveHomeTree(const std::string& path) {
  const HeldFolder folder = OpenHomeFolder(ParentFolder(path), false);
  struct stat info {};
  if (!folder.ok() || fstat(folder.fd(), &info) != 0) return;
  TreeRule rule;
  // Taken from the folder that holds the tree, so a tree that is itself a mount point is left
  // alone.
  rule.device = info.st_dev;
  rule.checked = InCheckedHome(path);
  rule.user = DesktopUserId();
  RemoveTree(folder.fd(), NameIn(path), rule, 0);
}

void RemoveOwnTree(const std::string& path) {
  if (!ActsForAnotherUser()) {
    RemoveHomeTree(path);
    return;
  }
  // Removed only from a folder of root's alone, and only the folders root made in it.
  std::string ignored;
  HeldFolder folder;
  struct stat info {};
  // FolderMaking::None: a removal must not create the very folders it looks in. A missing parent
  // simply means there is nothing to remove.
  if (WalkFolderChain(ParentFolder(path), 0, true, FolderMaking::None, ignored, folder) != FolderChainState::Private ||
      fstat(folder.fd(), &info) != 0)
    return;
  TreeRule rule;
  rule.device = info.st_dev;
  rule.checked = true;
  // Only root's folders are entered; one of another user stays, and with it the folders above it.
  rule.user = 0;
  RemoveTree(folder.fd(), NameIn(path), rule, 0);
}

bool PrepareHomeWalk(const std::string& folder, PreparedHomeWalk& walk) {
  std::string home;
  std::string rest;
  HomeOwner owner;
  walk.checked = WalkApplies(folder, home, rest, owner);
  const std::string& start = walk.checked ? home : folder;
  // ">=" keeps a byte for the closing zero. A path that does not fit makes the preparation fail,
  // and the walk must not be used then.
  if (start.size() >= sizeof(walk.start) || rest.size() >= sizeof(walk.rest)) return false;
  memcpy(walk.start, start.c_str(), start.size() + 1);
  memcpy(walk.rest, rest.c_str(), rest.size() + 1);
  // Stored now because looking up the user reads the password database, which the later walk must
  // not do.
  walk.owner = owner.uid;
  walk.group = owner.group;
  return true;
}

int OpenPreparedFolder(const PreparedHomeWalk& walk, mode_t newFolderMode) {
  // Here `start` holds the whole folder path and `rest` is empty; in a checked walk they are the
  // home and the part below it.
  if (!walk.checked) {
    MakeFoldersOf(walk.start, newFolderMode);
    return open(walk.start, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  const char* why = nullptr;
  // The reason is dropped, since writing it to the log would allocate; the caller sees only -1.
  return OpenChecked(walk.start, walk.rest, HomeOwner{walk.owner, walk.group}, true, newFolderMode, &why);
}

}  // namespace foundation
