#pragma once

#include "CTableFileSupport.h"

class CFileCADSupport : public CTableFileSupport {
 public:
  CFileCADSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // The drawing's preview picture as a BMP file; the caller frees the buffer with delete[].
  bool GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) override;

 private:
  bool GetPreivewBitmap(const uint8_t* data, long long size, unsigned char** buffer, unsigned int* length);
};
