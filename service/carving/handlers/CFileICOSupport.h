#pragma once

#include "CTableFileSupport.h"

class CFileICOSupport : public CTableFileSupport {
 public:
  CFileICOSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
