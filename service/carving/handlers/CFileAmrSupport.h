#pragma once

#include "CTableFileSupport.h"

class CFileAmrSupport : public CTableFileSupport {
 public:
  CFileAmrSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
