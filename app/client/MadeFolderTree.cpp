/*
 * Turns full paths into a tree of numbered folders, each stored as its parent's number and one
 * name. AddMade strips the base and either extends the path added last or walks from the base
 * through FolderAt; both end in Child, which finds or adds one folder.
 */
#include "MadeFolderTree.h"

MadeFolderTree::MadeFolderTree(std::string base) : m_Base(std::move(base)) {
  while (m_Base.size() > 1 && m_Base.back() == '/') m_Base.pop_back();
}

size_t MadeFolderTree::Child(size_t parent, const std::string& name) {
  // The number is the index the push below fills, so the map and the vector must grow together.
  const auto [known, added] = m_Numbers.try_emplace({parent, name}, m_Folders.size());
  if (added) m_Folders.push_back(Folder{parent, name, false});
  return known->second;
}

size_t MadeFolderTree::FolderAt(const std::string& relative) {
  size_t number = kBase;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    const std::string name = relative.substr(start, slash - start);
    start = slash + 1;
    // Never up: a made folder lies below its parent.
    if (name.empty() || name == ".") continue;
    // Folders passed before this name stay in the tree, not marked as made.
    if (name == "..") return SIZE_MAX;
    number = Child(number, name);
  }
  return number;
}

void MadeFolderTree::AddMade(const std::vector<std::string>& paths) {
  const std::string prefix = m_Base == "/" ? m_Base : m_Base + "/";
  for (const std::string& path : paths) {
    if (m_Base.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    size_t number = SIZE_MAX;
    // The usual case: the folder made in the one made just before.
    const std::string& last = m_LastPath;
    // After "/r/a", "/r/a/b" costs one lookup of "b"; "/r/ab" fails the slash test and is walked
    // from the base.
    if (!last.empty() && path.size() > last.size() + 1 && path.compare(0, last.size(), last) == 0 &&
        path[last.size()] == '/' && path.find('/', last.size() + 1) == std::string::npos) {
      const std::string name = path.substr(last.size() + 1);
      if (name != "." && name != "..") number = Child(m_LastNumber, name);
    } else {
      number = FolderAt(path.substr(prefix.size()));
    }
    if (number == SIZE_MAX || number == kBase) continue;
    m_Folders[number].made = true;
    m_LastPath = path;
    m_LastNumber = number;
  }
}
