/*
 * Declares a handler that takes a disk reader and a file record and adds no start patterns.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileOfficeSupport : public CTableFileSupport {
 public:
  CFileOfficeSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
