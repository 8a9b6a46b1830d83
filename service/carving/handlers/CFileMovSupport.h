/*
 * Declares the handler for ftyp-based media, found by a text at offset 4 instead of a leading
 * signature.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileMovSupport : public CTableFileSupport {
 public:
  CFileMovSupport();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  bool HasFileSign() override;
  bool GetComplexFileType(const unsigned char* bytes) override;
  bool GetComplexFileStarts(CSignStartTable& starts) override;
};
