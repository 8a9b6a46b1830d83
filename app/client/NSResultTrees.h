#pragma once
// The found files of one scan: the full list and the roots of the type, time and path trees,
// behind one lock. Filing happens on one thread; readers on any thread get whole snapshots.

#include "NSFilePathNode.h"
#include "NSFileTimeNode.h"
#include "NSFileTypeNode.h"

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

class NSResultTrees {
 public:
  using TypeRoots = std::vector<std::shared_ptr<NSFileTypeNode>>;
  using TimeRoots = std::vector<std::shared_ptr<NSFileTimeNode>>;
  using PathRoots = std::vector<std::shared_ptr<NSFilePathNode>>;
  // Called under the lock with the file's number (1 for the first) before it becomes visible.
  using Prepare = std::function<void(NSFileData& file, int64_t number)>;

  NSResultTrees();
  // Takes over the lists of another result: `allFiles` is its full list, which its nodes (and
  // their lock) share; roots without nodes start from `allFiles`.
  NSResultTrees(NSFileList allFiles, TypeRoots typeList, TimeRoots timeList, PathRoots pathList);

  const NSResultLock& ResultLock() const { return m_Lock; }

  // Counts, prepares, appends to the full list, then files into the type, time and path trees;
  // the nodes' notifications run after the lock is released.
  void File(const NSFileDataPtr& file, const std::string& fallbackPath, const Prepare& prepare = {});
  // Files each of `files` in turn as File does, under one hold of the lock; the notifications
  // then run file by file, in filing order.
  void FileSlice(std::span<const NSFileDataPtr> files, const std::string& fallbackPath, const Prepare& prepare = {});
  // Each files into one tree. A file that is not the full list's last entry, or whose entry that
  // tree holds already, is appended to the full list first; so the three in turn file a file as
  // File does.
  void AddTypeList(const NSFileDataPtr& file);
  void AddTimeList(const NSFileDataPtr& file);
  void AddPathList(const NSFileDataPtr& file, const std::string& fallbackPath);

  // Snapshots.
  NSFileList AllScanFileList() const;
  int64_t AllFileNum() const;
  TypeRoots TypeList() const;
  TimeRoots TimeList() const;
  PathRoots PathList() const;

 private:
  enum Tree : size_t { kType = 0, kTime = 1, kPath = 2 };

  // Under the exclusive lock.
  bool AppendLocked(const NSFileDataPtr& file, NSFilePlace& place);
  bool PlaceForTreeLocked(const NSFileDataPtr& file, Tree tree, NSFilePlace& place);
  void AddTypeLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass);
  void AddTimeLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass);
  void AddPathLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass);
  NSFilePathNode* PathFolderLocked(std::string_view path);
  void ApplyFallbackPath(NSFileData& file, const std::string& fallbackPath);
  void FileLocked(const NSFileDataPtr& file, const std::string& fallbackPath, const Prepare& prepare,
                  NSFilingPass& pass);
  // Runs `filing` under the write lock, then the nodes' notifications it collected.
  template <class Filing>
  void FileUnderLock(const NSFileDataPtr& file, Filing filing);
  template <class T>
  T Snapshot(const T& value) const;

  NSResultLock m_Lock;
  NSFiledFilesPtr m_Files;
  TypeRoots m_TypeList;
  TimeRoots m_TimeList;
  PathRoots m_PathList;
  // Each tree's last filed place, so that a tree files each place once.
  static constexpr NSFilePlace kNoPlace = UINT32_MAX;
  std::array<NSFilePlace, 3> m_LastFiled{kNoPlace, kNoPlace, kNoPlace};
  // The folder node of each path text seen, keyed by a view of a filed file's text (which the
  // full list keeps): files of a known folder skip splitting and walking the path.
  std::unordered_map<std::string_view, NSFilePathNode*> m_PathFolders;
  // The entry of the folder filed into last (entries stay put while the map grows).
  const std::pair<const std::string_view, NSFilePathNode*>* m_LastFolder = nullptr;
  // The fallback folder text last given, shared by the files that take it.
  std::shared_ptr<const std::string> m_FallbackPath;
};
