/*
 * Declares the JPEG handler, which checks header segments and then scans for the picture's end.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileJpgSupport : public CTableFileSupport {
 public:
  CFileJpgSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
};
