#pragma once

#include "CTableFileSupport.h"

class CFileExeSupport : public CTableFileSupport {
 public:
  CFileExeSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
