#pragma once

#include "CTableFileSupport.h"

class CFilePDFSupport : public CTableFileSupport {
 public:
  CFilePDFSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
