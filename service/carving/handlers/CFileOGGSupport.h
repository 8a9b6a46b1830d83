#pragma once

#include "CTableFileSupport.h"

class CFileOGGSupport : public CTableFileSupport {
 public:
  CFileOGGSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
