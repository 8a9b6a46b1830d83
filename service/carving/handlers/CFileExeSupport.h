/*
 * Declares the handler that tells EXE from DLL images and sizes the former from their headers.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileExeSupport : public CTableFileSupport {
 public:
  CFileExeSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
