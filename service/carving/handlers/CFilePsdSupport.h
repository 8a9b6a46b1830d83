#pragma once

#include "CTableFileSupport.h"

class CFilePsdSupport : public CTableFileSupport {
 public:
  CFilePsdSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
