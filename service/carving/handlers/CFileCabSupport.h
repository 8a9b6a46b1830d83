#pragma once

#include "CTableFileSupport.h"

// Microsoft cabinets; the list preview names the first files.
class CFileCabSupport : public CTableFileSupport {
 public:
  CFileCabSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // size bounds the bytes that are read.
  bool GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                        unsigned int* length) override;
  bool GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) override;
};
