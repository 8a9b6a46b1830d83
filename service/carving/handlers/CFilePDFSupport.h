/*
 * Declares the PDF handler, which names the file by version and takes its size from the content.
 */
#pragma once

#include "CTableFileSupport.h"

class CFilePDFSupport : public CTableFileSupport {
 public:
  CFilePDFSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
