/*
 * Declares the Ogg handler, which measures a file page by page from its first page.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileOGGSupport : public CTableFileSupport {
 public:
  CFileOGGSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
