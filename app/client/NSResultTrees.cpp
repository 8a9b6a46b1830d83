/*
 * Keeps the found files of a scan in one growing list and files them, by their 32-bit place in
 * that list, into trees grouped by type, time and folder. A writer takes the mutex exclusively,
 * appends the file, adds its place to the trees and, after unlocking, delivers what the
 * NSFilingPass gathered. New root nodes are given the same mutex and list. Readers take the mutex
 * shared and get copies. m_LastFiled ties the one-tree calls to whole-file filing.
 */
#include "NSResultTrees.h"

#include <mutex>

#include "RecordFolderPath.h"
#include "SharedFolderText.h"

namespace {

template <class Roots>
const NSTreeListNode* FirstRoot(const Roots& roots) {
  return roots.empty() ? nullptr : roots.front().get();
}

// One root from whichever tree has one is enough, because the nodes of a result share their lock
// and file list.
const NSTreeListNode* AnyRoot(const NSResultTrees::TypeRoots& types, const NSResultTrees::TimeRoots& times,
                              const NSResultTrees::PathRoots& paths) {
  if (const NSTreeListNode* root = FirstRoot(types)) return root;
  if (const NSTreeListNode* root = FirstRoot(times)) return root;
  return FirstRoot(paths);
}

}  // namespace

NSResultTrees::NSResultTrees()
    : m_Lock(std::make_shared<std::shared_mutex>()), m_Files(std::make_shared<NSFiledFiles>()) {}

NSResultTrees::NSResultTrees(NSFileList allFiles, TypeRoots typeList, TimeRoots timeList, PathRoots pathList)
    : m_TypeList(std::move(typeList)), m_TimeList(std::move(timeList)), m_PathList(std::move(pathList)) {
  // Adopting what the nodes already hold keeps old and new nodes on one mutex and one numbering of
  // places. A fresh mutex would leave the old nodes guarded by a different one. allFiles is used
  // only when no root supplies a list.
  if (const NSTreeListNode* root = AnyRoot(m_TypeList, m_TimeList, m_PathList)) {
    m_Lock = root->ResultLock();
    m_Files = root->FiledFiles();
  }
  if (!m_Lock) m_Lock = std::make_shared<std::shared_mutex>();
  if (!m_Files) m_Files = std::make_shared<NSFiledFiles>(NSFiledFiles{std::move(allFiles)});
  // The files taken over were filed into every tree already.
  if (!m_Files->files.empty()) m_LastFiled.fill(static_cast<NSFilePlace>(m_Files->files.size() - 1));
}

void NSResultTrees::ApplyFallbackPath(NSFileData& file, const std::string& fallbackPath) {
  if ((file.FilePath() && !file.FilePath()->empty()) || fallbackPath.empty()) return;
  if (!m_FallbackPath || *m_FallbackPath != fallbackPath) m_FallbackPath = SharedFolderText(fallbackPath);
  file.setFilePath(m_FallbackPath);
}

template <class Filing>
void NSResultTrees::FileUnderLock(const NSFileDataPtr& file, Filing filing) {
  // Declared outside the locked block so that it outlives the lock: a listener that reads the
  // lists during Deliver would block on a mutex this thread still held.
  NSFilingPass pass;
  pass.About(file);
  {
    std::unique_lock lock(*m_Lock);
    filing(pass);
  }
  pass.Deliver();
}

bool NSResultTrees::AppendLocked(const NSFileDataPtr& file, NSFilePlace& place) {
  // Places are 32-bit: a result holds fewer files than that (each costs far more than 16 bytes).
  if (m_Files->files.size() >= kNoPlace) return false;
  place = static_cast<NSFilePlace>(m_Files->files.size());
  m_Files->files.push_back(file);
  return true;
}

bool NSResultTrees::PlaceForTreeLocked(const NSFileDataPtr& file, Tree tree, NSFilePlace& place) {
  const NSFileList& files = m_Files->files;
  // For a new file A and an empty list, AddTypeList appends it at place 0. AddTimeList then finds
  // A last and its own mark still kNoPlace, so it reuses place 0. A second AddTypeList for A finds
  // its mark at 0 already and appends A again at place 1.
  if (!files.empty() && files.back() == file && m_LastFiled[tree] != files.size() - 1) {
    place = static_cast<NSFilePlace>(files.size() - 1);
  } else if (!AppendLocked(file, place)) {
    return false;
  }
  m_LastFiled[tree] = place;
  return true;
}

void NSResultTrees::File(const NSFileDataPtr& file, const std::string& fallbackPath, const Prepare& prepare) {
  FileSlice(std::span<const NSFileDataPtr>(&file, 1), fallbackPath, prepare);
}

void NSResultTrees::FileSlice(std::span<const NSFileDataPtr> files, const std::string& fallbackPath,
                              const Prepare& prepare) {
  NSFilingPass pass;
  {
    std::unique_lock lock(*m_Lock);
    for (const NSFileDataPtr& file : files) {
      pass.About(file);
      FileLocked(file, fallbackPath, prepare, pass);
    }
  }
  pass.Deliver();
}

void NSResultTrees::FileLocked(const NSFileDataPtr& file, const std::string& fallbackPath, const Prepare& prepare,
                               NSFilingPass& pass) {
  if (!file) return;
  // The file is not in the list yet, so its number is the present size plus one: after 41 files
  // this one gets 42. The callback must not call the snapshot getters, which lock the same
  // non-recursive mutex.
  if (prepare) prepare(*file, static_cast<int64_t>(m_Files->files.size()) + 1);
  ApplyFallbackPath(*file, fallbackPath);
  NSFilePlace place = 0;
  if (!AppendLocked(file, place)) return;
  // A later one-tree call for this same file then appends a new entry instead of filing this place
  // twice.
  m_LastFiled.fill(place);
  AddTypeLocked(*file, place, pass);
  AddTimeLocked(*file, place, pass);
  AddPathLocked(*file, place, pass);
}

void NSResultTrees::AddTypeList(const NSFileDataPtr& file) {
  FileUnderLock(file, [&](NSFilingPass& pass) {
    NSFilePlace place = 0;
    if (PlaceForTreeLocked(file, kType, place)) AddTypeLocked(*file, place, pass);
  });
}

void NSResultTrees::AddTimeList(const NSFileDataPtr& file) {
  FileUnderLock(file, [&](NSFilingPass& pass) {
    NSFilePlace place = 0;
    if (PlaceForTreeLocked(file, kTime, place)) AddTimeLocked(*file, place, pass);
  });
}

void NSResultTrees::AddPathList(const NSFileDataPtr& file, const std::string& fallbackPath) {
  FileUnderLock(file, [&](NSFilingPass& pass) {
    ApplyFallbackPath(*file, fallbackPath);
    NSFilePlace place = 0;
    if (PlaceForTreeLocked(file, kPath, place)) AddPathLocked(*file, place, pass);
  });
}

void NSResultTrees::AddTypeLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass) {
  NSFileTypeNode* root = nullptr;
  for (const auto& node : m_TypeList)
    if (node->Type() == kTypeRootKey) root = node.get();
  if (!root) {
    m_TypeList.push_back(std::make_shared<NSFileTypeNode>(kTypeRootKey, kTypeRootIcon, m_Lock, m_Files));
    root = m_TypeList.back().get();
  }
  root->FileFromRoot(file, place, pass);
}

void NSResultTrees::AddTimeLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass) {
  NSFileTimeNode* root = nullptr;
  for (const auto& node : m_TimeList)
    if (node->Time() == kTimeRootKey) root = node.get();
  if (!root) {
    m_TimeList.push_back(std::make_shared<NSFileTimeNode>(kTimeRootKey, kTimeIcon, m_Lock, m_Files));
    root = m_TimeList.back().get();
  }
  root->FileFromRoot(file, place, pass);
}

void NSResultTrees::AddPathLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass) {
  const NSFileText path = file.FilePath();
  if (!path) return;
  if (NSFilePathNode* folder = PathFolderLocked(*path)) folder->FileLocked(file, place, pass);
}

NSFilePathNode* NSResultTrees::PathFolderLocked(std::string_view path) {
  // Scanners report a folder's files one after another.
  if (m_LastFolder && path == m_LastFolder->first) return m_LastFolder->second;
  // The key views the text of the file being filed, which the full list now holds for good.
  auto [known, added] = m_PathFolders.try_emplace(path, nullptr);
  // Set before the folder is known: it points to the map entry, so the node written to
  // known->second below is seen through it too.
  m_LastFolder = &*known;
  if (!added) return known->second;
  const std::vector<std::string_view> components = record_folder_path::Components(path);
  // The null stays in the map, so a later file with the same path also gets no folder, without
  // splitting the path again.
  if (components.empty()) return nullptr;
  NSFilePathNode* root = nullptr;
  for (const auto& node : m_PathList)
    if (node->Path() == components.front()) root = node.get();
  if (!root) {
    m_PathList.push_back(
        std::make_shared<NSFilePathNode>(std::string(components.front()), kPathRootIcon, m_Lock, m_Files));
    root = m_PathList.back().get();
  }
  // Component 0 is the root found above, so the walk starts at 1: for components a, b, c the root
  // is a and FolderLocked is to go on from b.
  known->second = root->FolderLocked(components, 1);
  return known->second;
}

template <class T>
T NSResultTrees::Snapshot(const T& value) const {
  // value refers to a member, so the copy has to be made while the lock is held. The vectors are
  // copied; the nodes and files their pointers lead to are shared with the trees.
  std::shared_lock lock(*m_Lock);
  return value;
}

NSFileList NSResultTrees::AllScanFileList() const { return Snapshot(m_Files->files); }

int64_t NSResultTrees::AllFileNum() const {
  std::shared_lock lock(*m_Lock);
  return static_cast<int64_t>(m_Files->files.size());
}

NSResultTrees::TypeRoots NSResultTrees::TypeList() const { return Snapshot(m_TypeList); }
NSResultTrees::TimeRoots NSResultTrees::TimeList() const { return Snapshot(m_TimeList); }
NSResultTrees::PathRoots NSResultTrees::PathList() const { return Snapshot(m_PathList); }
