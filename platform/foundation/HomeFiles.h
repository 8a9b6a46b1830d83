#pragma once

// Files in the desktop user's home, as root acting for that user: whatever the home holds is the
// user's to plant, and a link there would turn root's read, write or removal onto another user's
// files. Such a file is reached from the home one folder at a time, never through a link, and
// only through folders that belong to the user or root and that nobody else may write into; a
// path that fails this is left alone, with a log line. Elsewhere, and when the process is the
// user itself, paths are used as they are.

#include <limits.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace foundation {

// A folder held open. Its path names it through the descriptor (/proc/self/fd/N), so a name below
// it is looked up in this very folder, whatever its own path leads to by now.
class HeldFolder {
 public:
  HeldFolder() = default;
  explicit HeldFolder(int fd) : m_Fd(fd) {}
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept : m_Fd(other.m_Fd) { other.m_Fd = -1; }
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  bool ok() const { return m_Fd >= 0; }
  int fd() const { return m_Fd; }
  std::string path() const;

 private:
  int m_Fd = -1;
};

// Whether the path is reached by the walk above (root acting for another user, in that user's home).
bool InCheckedHome(const std::string& path);
// The folder at the path; with create, missing folders are made (and handed to the desktop user).
// Not ok when it is missing or refused.
HeldFolder OpenHomeFolder(const std::string& path, bool create);

// The whole file, refusing anything larger than maxBytes; nullopt when unreadable or refused
// (in the home as root, also a file that is not the user's or root's own).
std::optional<std::string> ReadHomeFile(const std::string& path, size_t maxBytes);
// Whether an entry stands at the path (in the home as root, a link counts: nothing is followed).
bool HomeFileExists(const std::string& path);
// Removes the entry (a link, not what it points to).
bool RemoveHomeFile(const std::string& path);
// Removes the folder with everything in it, never following a link nor leaving its file system.
void RemoveHomeTree(const std::string& path);

// A folder of the run's own files (preview copies, scan records), made as needed: as root acting
// for another user, root's alone on a path only root can change (WalkFolderChain), else refused
// with a log line, never a folder of that user's; otherwise OpenHomeFolder(path, true).
HeldFolder OpenOwnFolder(const std::string& path);
// Removes such a folder with everything in it: as root acting for another user only from a folder
// of root's alone, and only folders of root's; otherwise RemoveHomeTree.
void RemoveOwnTree(const std::string& path);

// A walk to a folder prepared ahead, for a crash handler, which may not allocate.
struct PreparedHomeWalk {
  bool checked = false;    // the walk of the rule above; else `start` is the whole path
  char start[PATH_MAX]{};  // the home
  char rest[PATH_MAX]{};   // the folders below it
  uid_t owner = 0;
  gid_t group = 0;
};
// False when the folder's path does not fit.
bool PrepareHomeWalk(const std::string& folder, PreparedHomeWalk& walk);
// Opens the prepared folder, making what is missing (mode for new folders); -1 when it cannot be
// opened or is refused. Async-signal-safe.
int OpenPreparedFolder(const PreparedHomeWalk& walk, mode_t newFolderMode);

}  // namespace foundation
