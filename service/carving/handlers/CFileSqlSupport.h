#pragma once

#include "CTableFileSupport.h"

class CFileSqlSupport : public CTableFileSupport {
 public:
  CFileSqlSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
