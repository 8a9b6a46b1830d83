#pragma once
// The application's record of one found file: the service's record, unchanged, plus what
// showing, sorting and filing need. Its name and folder refer to the record's texts or to a
// shared folder text rather than copying them: a million of these must stay small.

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "NSFileText.h"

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

  // Display fields: set by the maker before the file is filed, read-only afterwards. Until set,
  // the name and folder are the deleted-file record's (none when empty).
  NSFileText FileName() const;
  void setFileName(std::optional<std::string> name);
  NSFileText FilePath() const;
  void setFilePath(std::optional<std::string> path);
  // A folder text other files share.
  void setFilePath(std::shared_ptr<const std::string> path);
  double FileTime() const { return m_FileTime; }
  void setFileTime(double milliseconds) { m_FileTime = milliseconds; }

  // Set at any time by the results browser.
  bool isDamaged() const { return m_isDamaged.load(std::memory_order_relaxed); }
  void setIsDamaged(bool damaged) { m_isDamaged.store(damaged, std::memory_order_relaxed); }
  // A valid picture larger than the application decodes: it keeps its type icon, and is not damaged.
  bool isTooLargeToShow() const { return m_TooLargeToShow.load(std::memory_order_relaxed); }
  void setTooLargeToShow(bool tooLarge) { m_TooLargeToShow.store(tooLarge, std::memory_order_relaxed); }
  std::optional<std::string> PreviewText() const;
  void setPreviewText(std::optional<std::string> text);

  // Nodes of the trees that hold the file: the extension and the day (none while the file is
  // left at a root), the folder (a root included); none until filed.
  NSFileTypeNode* TypeNode() const;
  NSFilePathNode* PathNode() const;
  NSFileTimeNode* TimeNode() const;

  // The deepest node of each tree (0 type, 1 time, 2 path) that lists the file, a root included;
  // the selection counts checked files up from here.
  static constexpr size_t kTreeCount = 3;
  NSTreeListNode* DeepestNode(size_t tree) const { return m_DeepestNode[tree].load(std::memory_order_acquire); }
  void setDeepestNode(size_t tree, NSTreeListNode* node) { m_DeepestNode[tree].store(node, std::memory_order_release); }

 private:
  static NSFileDataPtr FromDeleted(std::shared_ptr<const NSDeletedFileModel> record, int32_t scanMode);

  std::atomic<bool> m_isDamaged{false};
  // Set once the maker named the file (m_OwnName, none when empty) or gave it a folder
  // (m_SharedPath, none when empty) in place of the record's.
  bool m_NameSet = false;
  bool m_PathSet = false;
  std::atomic<bool> m_TooLargeToShow{false};  // in the padding before the scan mode
  int32_t m_ScanMode = 0;
  std::shared_ptr<const NSDeletedFileModel> m_DeletedFile;
  std::shared_ptr<const NSDeepScanFileModel> m_DeepScanFile;
  std::unique_ptr<const std::string> m_OwnName;
  std::shared_ptr<const std::string> m_SharedPath;
  double m_FileTime = 0;
  std::atomic<std::shared_ptr<const std::string>> m_PreviewText;
  // Links only: the trees own their nodes and outlive the links' readers.
  std::atomic<NSTreeListNode*> m_DeepestNode[kTreeCount] = {};
};
