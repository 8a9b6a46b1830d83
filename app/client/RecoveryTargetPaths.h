#pragma once
// Where a recovered file lands: the folder of each of the three layouts and a name that is free
// in it. Names and folder paths come from disk records and are hostile: no component built here
// holds "/", "\" or NUL, and none is "." or "..", so nothing is written outside the target folder.

#include "HeldSaveFolders.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Folder layout of a recovery.
enum ESaveType : int64_t {
  ESaveTypePath = 0,    // each file's folder path as found
  ESaveTypeKind = 1,    // a folder per category, inside it one per extension
  ESaveTypeFolder = 2,  // all files in the chosen folder
};

namespace recovery_paths {

// The folder and a name in it, with one "/" between them however the folder ends.
std::string JoinPath(const std::string& folder, const std::string& name);

// A found file's name as one path component: "/" and NUL become "_"; nullopt for an empty name,
// "." and "..".
std::optional<std::string> SafeFileName(std::string_view name);

// The folder path as found, relative: its folders in order (split at "/" and "\"), each with NUL
// replaced and a leading "." turned into "·"; empty components are dropped.
std::string RelativeFolder(std::string_view filePath);

// Base and extension, split at the last "." (a name whose only dot leads or ends it has none).
std::pair<std::string, std::string> SplitName(const std::string& name);

// Why a folder could not be made: the errno of the step that failed and the name of the folder
// it failed at (a name the target refuses is told as that folder's).
struct FolderFailure {
  int error = 0;
  std::string name;
  bool tooDeep = false;  // the path passed the longest the target takes
};

// A folder held open that a path lies below, and its path.
struct FolderBelow {
  int fd = -1;
  std::string path;
};

// Makes sure the folder exists (with its parents); true when it does afterwards. The folders this
// call made, parents first, are added to `made` when given; why it failed goes to `failure`. With
// `held`, the folder's descriptor (O_PATH) is handed out there. With `within`, a path below that
// folder is looked at and made from its descriptor, never through the path above it.
bool CheckFolder(const std::string& path, std::vector<std::string>* made = nullptr, FolderFailure* failure = nullptr,
                 foundation::HeldFolder* held = nullptr, const FolderBelow* within = nullptr);

// At most `bytes` bytes of the text, cut before a UTF-8 character rather than inside one.
std::string CutAtCharacter(const std::string& text, size_t bytes);

// base + suffix + "." + extension in at most nameMax bytes: the base is shortened at a character
// boundary, keeping suffix and extension, unless they alone leave no room for it.
std::string FittedName(const std::string& base, const std::string& suffix, const std::string& extension,
                       size_t nameMax);

// The longest name the file system of the folder takes, in bytes (255 when it does not say).
size_t NameMaxOf(const std::string& folder);

// The longest path the file system of the folder takes, in bytes with its terminating NUL
// (PATH_MAX when it does not say).
size_t PathMaxOf(const std::string& folder);

// Whether the folder has room in the target's longest path for a file of the name, shortened to
// the longest name the target takes.
bool RoomForName(const std::string& folder, const std::string& fileName);

// A found folder's name as one path component: NUL replaced and a leading "." turned into "·".
std::string SafeFolderName(std::string_view name);

// The first of base.ext, base(1).ext, base(2).ext, ... that is not taken, each fitted to nameMax
// by FittedName; nullopt when no free name is found.
std::optional<std::string> FreeFittedName(const std::string& base, const std::string& extension, size_t nameMax,
                                          const std::function<bool(const std::string& name)>& taken);

// The folder joined with the first free fitted name (FreeFittedName) at which nothing exists (a
// dangling link counts as something, and so does a save's part name), fitted to the longest name
// the folder's file system takes; nullopt when no free name is found.
std::optional<std::string> CreatSaveFilePath(const std::string& folder, const std::string& fileName);

// Names for saves in flight beside each other: a file gets its name only when its save ends, so a
// name given to a save still under way counts as taken until it is let go. Held names are
// compared without case, as FAT and exFAT targets compare them (a case-sensitive target gets a
// "(1)" it could have done without). Each folder's longest name is asked once. Safe to use from
// several threads.
class NamesInFlight {
 public:
  // As CreatSaveFilePath; the name is held until Release. With `folderFd` (the folder held), the
  // names are looked for in it rather than by the folder's path, and a folder the user may not look
  // into gives none: `refused` says so (EACCES, EPERM).
  std::optional<std::string> Take(const std::string& folder, const std::string& fileName, int folderFd = -1,
                                  int* refused = nullptr);
  void Release(const std::string& path);

 private:
  // The path case-folded: the key a held name is known by.
  static std::string HeldKey(const std::string& path);

  std::mutex m_Mutex;
  std::set<std::string> m_Held;             // by HeldKey
  std::map<std::string, size_t> m_NameMax;  // by folder
};

// The folders a recovery's files go to, in each layout, made during one recovery and each held
// once (HeldSaveFolders): a file's folder hands out the identity its saves carry. In layout 0
// (target + relative folder) every file of a found folder goes to the same target folder. A
// folder name longer than the target takes gets a free fitted name, as a file name does, so two
// long names that share their start stay two folders; a name that fits is used as it is, unless a
// shortened one took it in this recovery. Folders are known by their parent's number and their
// name, so laying out a path costs its length once, however deep it is; a path that passes the
// longest the target takes ends there. A folder that cannot be held fails as one that cannot be
// made does, with its errno (ESTALE: its path leads to another folder than the one held before).
class PathLayoutFolders {
 public:
  // Asked between the folders of a path: true ends the layout at once.
  using Stopped = std::function<bool()>;
  // The folder a file of the found path goes to, created as needed; nullopt when a shortened
  // folder name finds no free name, a folder cannot be made, the folder path passes the longest
  // path the target takes (ENAMETOOLONG, with `tooDeep` set), or `stopped` said so (ECANCELED);
  // why: `failure`. The folders made for it are added to `made`; the folder held goes to `into`.
  std::optional<std::string> SavePathFolder(const std::string& target, std::string_view filePath,
                                            std::vector<std::string>* made = nullptr, FolderFailure* failure = nullptr,
                                            const Stopped& stopped = {}, std::optional<SaveFolderHold>* into = nullptr);
  // The folder a file goes to in layout 1 (target / category text / extension or "unknown"),
  // created as needed, as SavePathFolder.
  std::optional<std::string> TypeFolder(const std::string& target, const std::string& categoryText,
                                        const std::string& fileName, std::vector<std::string>* made = nullptr,
                                        FolderFailure* failure = nullptr,
                                        std::optional<SaveFolderHold>* into = nullptr);
  // The target itself, held (layout 2).
  std::optional<std::string> TargetFolder(const std::string& target, FolderFailure* failure = nullptr,
                                          std::optional<SaveFolderHold>* into = nullptr);

 private:
  // A folder's number and a name in it.
  using Key = std::pair<size_t, std::string>;
  struct Target {
    size_t folder = 0;  // its number
    size_t nameMax = 0;
    size_t pathMax = 0;
  };
  const Target& TargetOf(const std::string& target);
  // The name the found folder `name` gets in the folder numbered `parent`, whose path is
  // `parentPath` (ending with "/").
  std::optional<std::string> NameIn(size_t parent, const std::string& parentPath, const std::string& name,
                                    size_t nameMax);
  // The number of the folder `name` in the folder numbered `parent`, given when first asked.
  size_t FolderNumber(size_t parent, std::string name);
  // The folder numbered `number` at `path`, below the target `target` or the target itself, made
  // when first met (from the target's held descriptor) and held.
  bool Ready(const std::string& target, size_t number, const std::string& path, std::vector<std::string>* made,
             FolderFailure* failure, std::optional<SaveFolderHold>* into);

  std::map<std::string, Target> m_Targets;
  std::map<Key, size_t> m_Numbers;     // each folder met: its number
  std::map<Key, std::string> m_Given;  // a found name -> the other name it got there
  std::set<Key> m_Taken;               // such other names
  HeldSaveFolders m_Held;              // folders made or found in this recovery
  size_t m_NextNumber = 0;
};

}  // namespace recovery_paths
