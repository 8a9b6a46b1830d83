/*
 * Puts one found file behind a single set of accessors, whether its record comes from a
 * deleted-file or a deep scan. The factories store the shared record, the scan mode and a time in
 * milliseconds since 1970. Name and path are read from the deleted-file record until a setter lays
 * an own value over them.
 */
#include "NSFileData.h"

#include "NSClientText.h"
#include "NSFilePathNode.h"
#include "NSFileTimeNode.h"
#include "NSFileTypeNode.h"
#include "SharedFolderText.h"

#include <chrono>

NSFileDataPtr NSFileData::FromDeleted(std::shared_ptr<const NSDeletedFileModel> record, int32_t scanMode) {
  auto file = std::make_shared<NSFileData>();
  if (record) {
    int64_t seconds = 0;
    // Seconds become milliseconds, so 1700000000 is stored as 1700000000000. A write time that
    // does not parse falls back to the current time.
    file->m_FileTime = client_text::ParseLocalDateTime(record->WriteTime, seconds)
                           ? static_cast<double>(seconds) * 1000.0
                           : TimeIntervalStamp();
  } else {
    file->m_FileTime = TimeIntervalStamp();
  }
  // The record is moved only now, because its write time is read above.
  file->m_DeletedFile = std::move(record);
  file->m_ScanMode = scanMode;
  return file;
}

NSFileDataPtr NSFileData::CreateDelete(std::shared_ptr<const NSDeletedFileModel> record) {
  return FromDeleted(std::move(record), FileScanModeDeleted);
}

NSFileDataPtr NSFileData::CreateForm(std::shared_ptr<const NSDeletedFileModel> record) {
  return FromDeleted(std::move(record), FileScanModeFormatted);
}

NSFileDataPtr NSFileData::CreateDeep(std::shared_ptr<const NSDeepScanFileModel> record, std::string filePath) {
  auto file = std::make_shared<NSFileData>();
  file->m_DeepScanFile = std::move(record);
  // FilePath does not look into a deep-scan record, so the path has to be set here.
  file->setFilePath(SharedFolderText(std::move(filePath)));
  file->m_FileTime = TimeIntervalStamp();
  file->m_ScanMode = FileScanModeDeep;
  return file;
}

std::string NSFileData::DeepFolderPath(int64_t international, const std::string& extname) {
  // For extname "jpg" and a non-zero international this gives "/All Files/jpg".
  return std::string("/") + (international != 0 ? "All Files" : "所有路径") + "/" + extname;
}

double NSFileData::TimeIntervalStamp() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Dividing microseconds as a double keeps the fraction: 1234567 becomes 1234.567 ms.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) / 1000.0;
}

uint64_t NSFileData::FileSize() const {
  if (m_DeletedFile) return m_DeletedFile->FileSize;
  if (m_DeepScanFile) return m_DeepScanFile->FileSize;
  return 0;
}

std::optional<std::string> NSFileData::PreviewText() const {
  // The loaded pointer keeps the text alive while it is copied, even if a new one is stored
  // meanwhile.
  std::shared_ptr<const std::string> text = m_PreviewText.load();
  if (!text) return std::nullopt;
  return *text;
}

void NSFileData::setPreviewText(std::optional<std::string> text) {
  m_PreviewText.store(text ? std::make_shared<const std::string>(std::move(*text)) : nullptr);
}

NSFileText NSFileData::FileName() const {
  // The flag tells a name set to nothing from one never set: after setFileName(nullopt) the
  // record's name no longer shows through. FilePath works the same way.
  if (m_NameSet) return NSFileText(m_OwnName.get());
  if (m_DeletedFile && !m_DeletedFile->FileName.empty()) return NSFileText(&m_DeletedFile->FileName);
  return {};
}

void NSFileData::setFileName(std::optional<std::string> name) {
  m_NameSet = true;
  m_OwnName = name ? std::make_unique<const std::string>(std::move(*name)) : nullptr;
}

NSFileText NSFileData::FilePath() const {
  if (m_PathSet) return NSFileText(m_SharedPath.get());
  if (m_DeletedFile && !m_DeletedFile->Path.empty()) return NSFileText(&m_DeletedFile->Path);
  return {};
}

void NSFileData::setFilePath(std::optional<std::string> path) {
  setFilePath(path ? std::make_shared<const std::string>(std::move(*path)) : nullptr);
}

void NSFileData::setFilePath(std::shared_ptr<const std::string> path) {
  m_PathSet = true;
  m_SharedPath = std::move(path);
}

namespace {

// The node the file was filed down to, unless it stayed at the tree's root.
template <class Node>
Node* BelowRoot(NSTreeListNode* deepest) {
  return deepest && deepest->Parent() ? static_cast<Node*>(deepest) : nullptr;
}

}  // namespace

NSFileTypeNode* NSFileData::TypeNode() const { return BelowRoot<NSFileTypeNode>(DeepestNode(0)); }
NSFileTimeNode* NSFileData::TimeNode() const { return BelowRoot<NSFileTimeNode>(DeepestNode(1)); }
// The casts are unchecked, so each index must match its node class. Unlike the type and time
// nodes, the path node may be the tree's root.
NSFilePathNode* NSFileData::PathNode() const { return static_cast<NSFilePathNode*>(DeepestNode(2)); }
