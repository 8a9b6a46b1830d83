#pragma once

#include "CTableFileSupport.h"

// TIFF pictures and the camera raw formats built on TIFF (CR2, NEF, PEF, DCR, SR2, ARW, DNG),
// found by the TIFF byte-order header and sized as the end of the furthest data the
// directories point to.
class CFileCameraSupport : public CTableFileSupport {
 public:
  CFileCameraSupport();
  bool GetComplexFileType(const unsigned char* bytes) override;
  bool GetComplexFileStarts(CSignStartTable& starts) override;
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
