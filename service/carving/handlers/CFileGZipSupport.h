#pragma once

#include "CTableFileSupport.h"

// gzip members, sized by inflating their deflate stream.
class CFileGZipSupport : public CTableFileSupport {
 public:
  CFileGZipSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
