#pragma once

#include "CTableFileSupport.h"

class CFilePngSupport : public CTableFileSupport {
 public:
  CFilePngSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
