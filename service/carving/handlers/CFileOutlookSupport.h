/*
 * Declares the mail store handler, which replaces the single base-class signature with its own
 * matching against several patterns.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileOutlookSupport : public CTableFileSupport {
 public:
  CFileOutlookSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  bool HasFileSign() override;
  bool GetComplexFileType(const unsigned char* bytes) override;
  bool GetComplexFileStarts(CSignStartTable& starts) override;
};
