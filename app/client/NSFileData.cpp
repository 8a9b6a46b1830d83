#include "NSFileData.h"

#include "NSClientText.h"

#include <chrono>

NSFileDataPtr NSFileData::FromDeleted(std::shared_ptr<const NSDeletedFileModel> record, int32_t scanMode) {
  auto file = std::make_shared<NSFileData>();
  if (record) {
    if (!record->FileName.empty()) file->m_FileName = record->FileName;
    if (!record->Path.empty()) file->m_FilePath = record->Path;
    int64_t seconds = 0;
    file->m_FileTime = client_text::ParseLocalDateTime(record->WriteTime, seconds)
                           ? static_cast<double>(seconds) * 1000.0
                           : TimeIntervalStamp();
  } else {
    file->m_FileTime = TimeIntervalStamp();
  }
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
  file->m_FilePath = std::move(filePath);
  file->m_FileTime = TimeIntervalStamp();
  file->m_ScanMode = FileScanModeDeep;
  return file;
}

std::string NSFileData::DeepFolderPath(int64_t international, const std::string& extname) {
  return std::string("/") + (international != 0 ? "All Files" : "所有路径") + "/" + extname;
}

double NSFileData::TimeIntervalStamp() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) / 1000.0;
}

uint64_t NSFileData::FileSize() const {
  if (m_DeletedFile) return m_DeletedFile->FileSize;
  if (m_DeepScanFile) return m_DeepScanFile->FileSize;
  return 0;
}

std::optional<std::string> NSFileData::PreviewText() const {
  std::shared_ptr<const std::string> text = m_PreviewText.load();
  if (!text) return std::nullopt;
  return *text;
}

void NSFileData::setPreviewText(std::optional<std::string> text) {
  m_PreviewText.store(text ? std::make_shared<const std::string>(std::move(*text)) : nullptr);
}
