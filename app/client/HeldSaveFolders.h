#pragma once
// The folders a run's files go into, each held once: opened and looked at when the run's layout
// makes it or first uses it, so every save into it carries the identity it had then and no file
// costs an open of its folder by path. A folder's descriptor is kept while it is among the last
// used (MostKept) and while a save into it is in flight (the save holds it too), so a file system
// that numbers its folders only while they are in use keeps the number; one let go of is opened
// again by its path when next used, and must still be the folder first held there. A folder that
// cannot be opened for want of descriptors is tried again once every kept one is let go of.

#include "SaveFolderHold.h"

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>

class HeldSaveFolders {
 public:
  static constexpr size_t kMostKept = 64;
  // The most kept now: kMostKept, or a sixteenth of the process's open-file limit where that is
  // less (one at least), so that kept folders never take the descriptors its saves and its
  // window need.
  static size_t MostKept();
  // The folder numbered `number`, whose path is `path`, held: `opened` when it is a descriptor of
  // it at hand (taken over), else opened by its path. Nullopt with `error` set when it cannot be
  // (the errno; ESTALE when the path leads to another folder than the one first held there).
  std::optional<SaveFolderHold> Hold(size_t number, const std::string& path, foundation::HeldFolder opened, int& error);
  // Whether the folder numbered `number` was held in this run.
  bool Known(size_t number) const { return m_Folders.count(number) != 0; }

 private:
  struct Folder {
    FolderIdentity identity;
    std::shared_ptr<const foundation::HeldFolder> held;  // null once let go of
    std::list<size_t>::iterator kept;                    // its place in m_Kept while held
  };
  std::map<size_t, Folder> m_Folders;
  std::list<size_t> m_Kept;  // the folders held open, the last used first

  void LetGoOfKept(size_t most);
};
