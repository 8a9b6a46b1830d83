#pragma once

#include "CTableFileSupport.h"

// ISO 9660 images, found by their primary volume descriptor 32,768 bytes into the image; the
// list preview names the first entries of the root directory.
class CFileISOSupport : public CTableFileSupport {
 public:
  CFileISOSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  // The reader stands at the descriptor.
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // The reader stands at the image's first byte.
  bool GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                        unsigned int* length) override;
  bool GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) override;
};
