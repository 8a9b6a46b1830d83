/*
 * Declares the AMR handler, which sizes a recording by walking its frames from the signature
 * onward.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileAmrSupport : public CTableFileSupport {
 public:
  CFileAmrSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
