#pragma once

#include "CTableFileSupport.h"

// ZIP archives and the many formats packed as ZIP (office, OpenDocument, jar, epub, ...), typed by
// the names of their entries; the list preview names the first top-level entries. The previews
// read the previewed file's extension from szSuffix: office documents are previewed elsewhere.
class CFileZipSupport : public CTableFileSupport {
 public:
  CFileZipSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  // Always answers true; the size is reported only when the walk found one.
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  bool GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                        unsigned int* length) override;
  bool GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) override;
};
