/*
 * Declares the Photoshop handler, whose signature goes to the base class and whose sizing is its
 * own.
 */
#pragma once

#include "CTableFileSupport.h"

class CFilePsdSupport : public CTableFileSupport {
 public:
  CFilePsdSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
};
