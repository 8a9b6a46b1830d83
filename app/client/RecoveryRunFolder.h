#pragma once
// The folder a recovery writes below, held open from the moment the run began: what the run
// removes there (the part files of its saves, the empty folders it made) is reached from this
// descriptor one folder at a time, never through a link, and removed with the rights of the user
// the run writes for, never by path as root. A folder the user swapped for a link meanwhile leads
// nowhere: its part names in someone else's folder are left alone.

#include "MadeFolderTree.h"
#include "UserFileRights.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecoveryRunFolder {
 public:
  // `base`, opened with `owner`'s rights (none: the process's own); null when it cannot be.
  static std::shared_ptr<const RecoveryRunFolder> Open(const std::string& base,
                                                       std::optional<foundation::FileUser> owner);
  ~RecoveryRunFolder();
  RecoveryRunFolder(const RecoveryRunFolder&) = delete;
  RecoveryRunFolder& operator=(const RecoveryRunFolder&) = delete;

  const std::string& Base() const { return m_Base; }
  // Whether the path lies below the base.
  bool Holds(const std::string& path) const;
  // Removes the files at the paths (below the base; others are left alone), any thread.
  void RemoveFiles(const std::vector<std::string>& paths) const;
  // Removes those of the made folders that are empty, children before their parent, so that a
  // parent emptied by its children's removal goes too. One walk of the tree from the base, each
  // folder opened once from its parent's descriptor, never through a link and never onto another
  // file system; a folder whose parent is no longer where the walk left it ends the walk.
  void RemoveEmptyFolders(const MadeFolderTree& made) const;
  // The most descriptors the walk holds at once; the folders above them are opened again from
  // below ("..", checked against the folder the walk came through) when the walk climbs back.
  // Out of descriptors, it holds fewer.
  static constexpr size_t kHeldLevels = 64;
  // Descriptors kept from the start for the removals: a run that fails for want of descriptors
  // still removes what it made.
  static constexpr size_t kSpareDescriptors = 4;

 private:
  RecoveryRunFolder(int fd, std::string base, std::optional<foundation::FileUser> owner);
  // Removes the file at `path` below the base; the rights are taken.
  void RemoveFile(const std::string& path) const;
  // An open that failed for want of descriptors: the spare ones are let go of for it. False when
  // none was left.
  bool FreeSpare(int error) const;
  // openat, given the spare descriptors when it finds none.
  int OpenAt(int folder, const char* name, int flags) const;

  int m_Fd = -1;
  mutable std::mutex m_SpareMutex;
  mutable std::vector<int> m_Spare;
  std::string m_Base;  // without a trailing "/"
  std::optional<foundation::FileUser> m_Owner;
};

// Removes the files at the paths with `owner`'s rights, each through its own folder opened then:
// for saves that began without a run folder (a preview's recovery).
void RemoveFilesAs(const std::vector<std::string>& paths, const std::optional<foundation::FileUser>& owner);
