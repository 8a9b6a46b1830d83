#pragma once
// The application's record of one found file: the service's record, unchanged, plus what
// showing, sorting and filing need.

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSFileTypeNode;
class NSFilePathNode;
class NSFileTimeNode;
class NSFileData;
class NSTreeListNode;

using NSFileDataPtr = std::shared_ptr<NSFileData>;
using NSFileList = std::vector<NSFileDataPtr>;

// Per-file scan mode, as file requests carry it to the service.
enum FileScanMode : int32_t { FileScanModeDeleted = 1, FileScanModeFormatted = 2, FileScanModeDeep = 6 };

class NSFileData {
 public:
  static NSFileDataPtr CreateDelete(std::shared_ptr<const NSDeletedFileModel> record);
  static NSFileDataPtr CreateForm(std::shared_ptr<const NSDeletedFileModel> record);
  // The caller names the file right after.
  static NSFileDataPtr CreateDeep(std::shared_ptr<const NSDeepScanFileModel> record, std::string filePath);
  // The folder path of a carved file: "/所有路径/<extension>" ("/All Files/..." in the
  // international edition), as the path tree files it.
  static std::string DeepFolderPath(int64_t international, const std::string& extname);
  // Now, in milliseconds since 1970 with the fraction.
  static double TimeIntervalStamp();

  NSFileData() = default;
  NSFileData(const NSFileData&) = delete;
  NSFileData& operator=(const NSFileData&) = delete;

  // Follows the record: the deleted-file record's size, else the carved record's, else 0.
  uint64_t FileSize() const;

  int32_t ScanMode() const { return m_ScanMode; }
  const std::shared_ptr<const NSDeletedFileModel>& DeletedFile() const { return m_DeletedFile; }
  const std::shared_ptr<const NSDeepScanFileModel>& DeepScanFile() const { return m_DeepScanFile; }

  // Display fields: set by the maker before the file is filed, read-only afterwards.
  const std::optional<std::string>& FileName() const { return m_FileName; }
  void setFileName(std::optional<std::string> name) { m_FileName = std::move(name); }
  const std::optional<std::string>& FilePath() const { return m_FilePath; }
  void setFilePath(std::optional<std::string> path) { m_FilePath = std::move(path); }
  double FileTime() const { return m_FileTime; }
  void setFileTime(double milliseconds) { m_FileTime = milliseconds; }

  // Set at any time by the results browser.
  bool isDamaged() const { return m_isDamaged.load(std::memory_order_relaxed); }
  void setIsDamaged(bool damaged) { m_isDamaged.store(damaged, std::memory_order_relaxed); }
  std::optional<std::string> PreviewText() const;
  void setPreviewText(std::optional<std::string> text);

  // Nodes of the trees that hold the file; empty until filed (or left at a root).
  NSFileTypeNode* TypeNode() const { return m_TypeNode.load(std::memory_order_acquire); }
  NSFilePathNode* PathNode() const { return m_PathNode.load(std::memory_order_acquire); }
  NSFileTimeNode* TimeNode() const { return m_TimeNode.load(std::memory_order_acquire); }
  void setTypeNode(NSFileTypeNode* node) { m_TypeNode.store(node, std::memory_order_release); }
  void setPathNode(NSFilePathNode* node) { m_PathNode.store(node, std::memory_order_release); }
  void setTimeNode(NSFileTimeNode* node) { m_TimeNode.store(node, std::memory_order_release); }

  // The deepest node of each tree (0 type, 1 time, 2 path) that lists the file, a root included;
  // the selection counts checked files up from here.
  static constexpr size_t kTreeCount = 3;
  NSTreeListNode* DeepestNode(size_t tree) const { return m_DeepestNode[tree].load(std::memory_order_acquire); }
  void setDeepestNode(size_t tree, NSTreeListNode* node) { m_DeepestNode[tree].store(node, std::memory_order_release); }

 private:
  static NSFileDataPtr FromDeleted(std::shared_ptr<const NSDeletedFileModel> record, int32_t scanMode);

  std::atomic<bool> m_isDamaged{false};
  int32_t m_ScanMode = 0;
  std::shared_ptr<const NSDeletedFileModel> m_DeletedFile;
  std::shared_ptr<const NSDeepScanFileModel> m_DeepScanFile;
  std::optional<std::string> m_FileName;
  std::optional<std::string> m_FilePath;
  double m_FileTime = 0;
  std::atomic<std::shared_ptr<const std::string>> m_PreviewText;
  // Links only: the trees own their nodes and outlive the links' readers.
  std::atomic<NSFileTypeNode*> m_TypeNode{nullptr};
  std::atomic<NSFilePathNode*> m_PathNode{nullptr};
  std::atomic<NSFileTimeNode*> m_TimeNode{nullptr};
  std::atomic<NSTreeListNode*> m_DeepestNode[kTreeCount] = {};
};
