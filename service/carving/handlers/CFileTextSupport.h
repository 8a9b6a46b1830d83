#pragma once

#include "CTableFileSupport.h"

#include <cstddef>
#include <cstdint>

// Plain text of known kinds, found by its first line and sized up to its first zero byte; its
// text (an RTF document's as plain text) is its preview.
class CFileTextSupport : public CTableFileSupport {
 public:
  CFileTextSupport();

  bool HasFileSign() override;
  bool GetComplexFileType(const unsigned char* bytes) override;
  bool GetComplexFileStarts(CSignStartTable& starts) override;
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // buffer: the caller's, holding the file's extension on entry; length: its size.
  bool GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) override;
  bool GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                        unsigned int* length) override;

  static constexpr size_t kExaminedBytes = 2048;

 private:
  // Folded text of the candidate being sized; each engine has its own handler.
  uint8_t m_Folded[kExaminedBytes + 16] = {};
};
