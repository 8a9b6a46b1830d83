#pragma once
// What a folder is, whatever path leads to it: its device and inode. A folder moved away, or
// another folder or a link put in its place, is no longer what its path names.

#include "HomeFiles.h"
#include "UserFileRights.h"

#include <sys/types.h>

#include <optional>
#include <string>

struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// A folder held open, and what it is.
struct HeldFolderIdentity {
  FolderIdentity identity;
  foundation::HeldFolder held;
};
// The folder the path names now, its links followed, as the calling thread's rights see it, held
// open; nothing when the path names no folder or cannot be looked at.
std::optional<HeldFolderIdentity> HoldFolderAt(const std::string& path);

// What became of a watched folder's path.
enum class FolderChange {
  none,
  moved,        // the folder is elsewhere: its path names nothing now
  removed,      // the folder is gone
  exchanged,    // its path names another folder, a link to one, or something else
  unreachable,  // the user may no longer look at its path
  refused,      // it is still there, but the user may no longer write into it or look into it
};

// Whether a path still names the folder it named when first looked at, looked at with a user's
// rights (none: the thread's own). The folder is held open meanwhile, so a file system that numbers
// its inodes only while they are in use (FUSE) keeps its number.
class FolderWatch {
 public:
  FolderWatch(std::string path, std::optional<foundation::FileUser> user)
      : m_Path(std::move(path)), m_User(std::move(user)) {}
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  // Takes the folder the path names now, unless one was taken: a folder still to be made is
  // known once it is there.
  void Begin();
  // What became of the folder taken, when the path no longer names it: moved, removed, replaced
  // by another folder or a link, or out of the user's reach (a link into a folder the user may
  // not enter); or, still there, closed to the user (its mode changed: no longer writable or
  // searchable). A look that failed for the disk (EIO, a network file system's time-out) is no
  // change: the writes report it.
  FolderChange Change() const;

 private:
  std::string m_Path;
  std::optional<foundation::FileUser> m_User;
  std::optional<FolderIdentity> m_Began;
  foundation::HeldFolder m_Held;
};
