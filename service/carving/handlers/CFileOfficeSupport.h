#pragma once

#include "CTableFileSupport.h"

class CFileOfficeSupport : public CTableFileSupport {
 public:
  CFileOfficeSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
