#pragma once
// The folders a recovery made below the folder its run began in, each known by its parent's
// number and its name: a run a million folders deep keeps one short name per folder, not its
// path, and its end walks the tree once (RecoveryRunFolder::RemoveEmptyFolders).

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

class MadeFolderTree {
 public:
  // A folder the walk passes: made by the run or there before it (a parent of made ones).
  struct Folder {
    size_t parent = 0;
    std::string name;
    bool made = false;
  };
  static constexpr size_t kBase = 0;  // the run's folder itself

  MadeFolderTree() = default;
  // `base`: the folder the run began in, without a trailing "/".
  explicit MadeFolderTree(std::string base);

  // Adds made folders given by path, parents first (as CheckFolder gives them); paths not below
  // the base are left out. A path that extends the one before by a name costs that name only.
  void AddMade(const std::vector<std::string>& paths);
  bool empty() const { return m_Folders.size() <= 1; }
  // Every folder in the order added, the base first: a parent comes before its children.
  const std::vector<Folder>& Folders() const { return m_Folders; }

 private:
  // The number of the folder at `relative` (names split at "/"), added as passed where new.
  size_t FolderAt(const std::string& relative);
  size_t Child(size_t parent, const std::string& name);

  std::string m_Base;
  std::vector<Folder> m_Folders{Folder{}};
  std::map<std::pair<size_t, std::string>, size_t> m_Numbers;
  std::string m_LastPath;  // the path added last, and its number
  size_t m_LastNumber = kBase;
};
