#pragma once

#include "CTableFileSupport.h"

// 7-Zip archives, sized from the start header while the scan sweeps.
class CFile7zSupport : public CTableFileSupport {
 public:
  CFile7zSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool HasFileSizeAtOnce() override;
  uint64_t GetFileSizeAtOnce(unsigned char* bytes) override;
  // Accepts every candidate; the size is the one of the sweep.
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
