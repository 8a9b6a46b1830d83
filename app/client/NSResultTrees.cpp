#include "NSResultTrees.h"

#include <mutex>

#include "RecordFolderPath.h"

namespace {

NSResultLock AdoptedLock(const NSResultTrees::TypeRoots& types, const NSResultTrees::TimeRoots& times,
                         const NSResultTrees::PathRoots& paths) {
  if (!types.empty()) return types.front()->ResultLock();
  if (!times.empty()) return times.front()->ResultLock();
  if (!paths.empty()) return paths.front()->ResultLock();
  return std::make_shared<std::shared_mutex>();
}

}  // namespace

NSResultTrees::NSResultTrees() : m_Lock(std::make_shared<std::shared_mutex>()) {}

NSResultTrees::NSResultTrees(NSFileList allFiles, TypeRoots typeList, TimeRoots timeList, PathRoots pathList)
    : m_Lock(AdoptedLock(typeList, timeList, pathList)),
      m_AllScanFileList(std::move(allFiles)),
      m_TypeList(std::move(typeList)),
      m_TimeList(std::move(timeList)),
      m_PathList(std::move(pathList)) {}

void NSResultTrees::ApplyFallbackPath(NSFileData& file, const std::string& fallbackPath) {
  if ((!file.FilePath() || file.FilePath()->empty()) && !fallbackPath.empty()) file.setFilePath(fallbackPath);
}

template <class Filing>
void NSResultTrees::FileUnderLock(const NSFileDataPtr& file, Filing filing) {
  NSFilingPass pass;
  {
    std::unique_lock lock(*m_Lock);
    filing(pass);
  }
  pass.Deliver(file);
}

void NSResultTrees::File(const NSFileDataPtr& file, const std::string& fallbackPath, const Prepare& prepare) {
  FileUnderLock(file, [&](NSFilingPass& pass) {
    if (prepare) prepare(*file, static_cast<int64_t>(m_AllScanFileList.size()) + 1);
    ApplyFallbackPath(*file, fallbackPath);
    m_AllScanFileList.push_back(file);
    AddTypeLocked(file, pass);
    AddTimeLocked(file, pass);
    AddPathLocked(file, pass);
  });
}

void NSResultTrees::AddTypeList(const NSFileDataPtr& file) {
  FileUnderLock(file, [&](NSFilingPass& pass) { AddTypeLocked(file, pass); });
}

void NSResultTrees::AddTimeList(const NSFileDataPtr& file) {
  FileUnderLock(file, [&](NSFilingPass& pass) { AddTimeLocked(file, pass); });
}

void NSResultTrees::AddPathList(const NSFileDataPtr& file, const std::string& fallbackPath) {
  FileUnderLock(file, [&](NSFilingPass& pass) {
    ApplyFallbackPath(*file, fallbackPath);
    AddPathLocked(file, pass);
  });
}

void NSResultTrees::AddTypeLocked(const NSFileDataPtr& file, NSFilingPass& pass) {
  NSFileTypeNode* root = nullptr;
  for (const auto& node : m_TypeList)
    if (node->Type() == kTypeRootKey) root = node.get();
  if (!root) {
    m_TypeList.push_back(std::make_shared<NSFileTypeNode>(kTypeRootKey, kTypeRootIcon, m_Lock));
    root = m_TypeList.back().get();
  }
  root->FileFromRoot(file, pass);
}

void NSResultTrees::AddTimeLocked(const NSFileDataPtr& file, NSFilingPass& pass) {
  NSFileTimeNode* root = nullptr;
  for (const auto& node : m_TimeList)
    if (node->Time() == kTimeRootKey) root = node.get();
  if (!root) {
    m_TimeList.push_back(std::make_shared<NSFileTimeNode>(kTimeRootKey, kTimeIcon, m_Lock));
    root = m_TimeList.back().get();
  }
  root->FileFromRoot(file, pass);
}

void NSResultTrees::AddPathLocked(const NSFileDataPtr& file, NSFilingPass& pass) {
  if (!file->FilePath()) return;
  std::vector<std::string_view> components = record_folder_path::Components(*file->FilePath());
  if (components.empty()) return;
  NSFilePathNode* root = nullptr;
  for (const auto& node : m_PathList)
    if (node->Path() == components.front()) root = node.get();
  if (!root) {
    m_PathList.push_back(std::make_shared<NSFilePathNode>(std::string(components.front()), kPathRootIcon, m_Lock));
    root = m_PathList.back().get();
  }
  root->FileFromRoot(file, components, pass);
}

template <class T>
T NSResultTrees::Snapshot(const T& value) const {
  std::shared_lock lock(*m_Lock);
  return value;
}

NSFileList NSResultTrees::AllScanFileList() const { return Snapshot(m_AllScanFileList); }

int64_t NSResultTrees::AllFileNum() const {
  std::shared_lock lock(*m_Lock);
  return static_cast<int64_t>(m_AllScanFileList.size());
}

NSResultTrees::TypeRoots NSResultTrees::TypeList() const { return Snapshot(m_TypeList); }
NSResultTrees::TimeRoots NSResultTrees::TimeList() const { return Snapshot(m_TimeList); }
NSResultTrees::PathRoots NSResultTrees::PathList() const { return Snapshot(m_PathList); }
