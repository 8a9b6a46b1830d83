#pragma once
// The found files of one scan: the full list and the roots of the type, time and path trees,
// behind one lock. Filing happens on one thread; readers on any thread get whole snapshots.

#include "NSFilePathNode.h"
#include "NSFileTimeNode.h"
#include "NSFileTypeNode.h"

#include <functional>

class NSResultTrees {
 public:
  using TypeRoots = std::vector<std::shared_ptr<NSFileTypeNode>>;
  using TimeRoots = std::vector<std::shared_ptr<NSFileTimeNode>>;
  using PathRoots = std::vector<std::shared_ptr<NSFilePathNode>>;
  // Called under the lock with the file's number (1 for the first) before it becomes visible.
  using Prepare = std::function<void(NSFileData& file, int64_t number)>;

  NSResultTrees();
  // Takes over saved lists (their nodes keep the lock they were made with).
  NSResultTrees(NSFileList allFiles, TypeRoots typeList, TimeRoots timeList, PathRoots pathList);

  const NSResultLock& ResultLock() const { return m_Lock; }

  // Counts, prepares, appends to the full list, then files into the type, time and path trees;
  // the nodes' notifications run after the lock is released.
  void File(const NSFileDataPtr& file, const std::string& fallbackPath, const Prepare& prepare = {});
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
  void AddTypeLocked(const NSFileDataPtr& file, NSFilingPass& pass);
  void AddTimeLocked(const NSFileDataPtr& file, NSFilingPass& pass);
  void AddPathLocked(const NSFileDataPtr& file, NSFilingPass& pass);
  static void ApplyFallbackPath(NSFileData& file, const std::string& fallbackPath);
  // Runs `filing` under the write lock, then the nodes' notifications it collected.
  template <class Filing>
  void FileUnderLock(const NSFileDataPtr& file, Filing filing);
  template <class T>
  T Snapshot(const T& value) const;

  NSResultLock m_Lock;
  NSFileList m_AllScanFileList;
  TypeRoots m_TypeList;
  TimeRoots m_TimeList;
  PathRoots m_PathList;
};
