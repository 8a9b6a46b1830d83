/*
 * Declares the icon handler, which checks the first directory entry and sizes the file from it.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileICOSupport : public CTableFileSupport {
 public:
  CFileICOSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
};
