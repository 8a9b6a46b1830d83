#pragma once
// A folder reached from "/" one folder at a time, so that what a path names is checked on the way
// rather than after, when a link or a renamed folder may have changed it.

#include <sys/types.h>

#include <string>

#include "HomeFiles.h"

namespace foundation {

// Which missing folders of the path a walk makes.
enum class FolderMaking {
  None,
  Last,  // only the last one: the folder it is in must be there
  All,
};

enum class FolderChainState {
  Private,  // the folder is there, a folder of the user's closed to group and others
  Missing,  // the folder (or a folder above it) is not there and was not to be made
  Refused,  // something on the way failed the check; the error says what
};

// Walks the absolute path (no "." or ".." in it) to its last folder, which must be the user's,
// not a link, and closed to group and others. With `trustedAncestors` no folder on the way may be
// a link, and each must be root's or the user's and writable by nobody else unless sticky (where
// nobody else may move what is ours): a path nobody but root and the user can change. Without it,
// links above the last folder are followed. Missing folders are made (0700) as `make` says.
FolderChainState WalkFolderChain(const std::string& path, uid_t user, bool trustedAncestors, FolderMaking make,
                                 std::string& error);
// The same, and a private folder is handed back held (O_PATH: for the *at calls and its
// /proc/self/fd path).
FolderChainState WalkFolderChain(const std::string& path, uid_t user, bool trustedAncestors, FolderMaking make,
                                 std::string& error, HeldFolder& held);

}  // namespace foundation
