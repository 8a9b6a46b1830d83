#pragma once

#include "CTableFileSupport.h"

class CFileBmpSupport : public CTableFileSupport {
 public:
  CFileBmpSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  bool HasFileSizeAtOnce() override;
  uint64_t GetFileSizeAtOnce(unsigned char* bytes) override;
};
