/*
 * Declares the BMP handler, found by its signature and able to give a size from the header bytes
 * alone.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileBmpSupport : public CTableFileSupport {
 public:
  CFileBmpSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool HasFileSizeAtOnce() override;
  uint64_t GetFileSizeAtOnce(unsigned char* bytes) override;
};
