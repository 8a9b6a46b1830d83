#pragma once

#include "CTableFileSupport.h"

// gzip members, sized by inflating their deflate stream.
class CFileGZipSupport : public CTableFileSupport {
 public:
  CFileGZipSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
