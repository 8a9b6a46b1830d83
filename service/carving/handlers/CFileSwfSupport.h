/*
 * Accepts FWS and CWS Flash files by version and frame rectangle, and takes their size from the
 * header.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileSwfSupport : public CTableFileSupport {
 public:
  CFileSwfSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  bool HasFileSign() override;
  bool GetComplexFileType(const unsigned char* bytes) override;
  bool GetComplexFileStarts(CSignStartTable& starts) override;
};
