#pragma once

#include "CTableFileSupport.h"

class CFileRiffSupport : public CTableFileSupport {
 public:
  CFileRiffSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
