/*
 * Declares the PNG handler, which gives the base class one signature and sizes the file itself.
 */
#pragma once

#include "CTableFileSupport.h"

class CFilePngSupport : public CTableFileSupport {
 public:
  CFilePngSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
};
