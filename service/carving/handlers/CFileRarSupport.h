#pragma once

#include "CTableFileSupport.h"

// RAR archives of the 1.5 to 4 layout; the list preview names the first top-level entries.
class CFileRarSupport : public CTableFileSupport {
 public:
  CFileRarSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  bool GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                        unsigned int* length) override;
  bool GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) override;
};
