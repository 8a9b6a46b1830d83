/*
 * Sizes RIFF files by adding up consecutive blocks, with the extension taken from the form type.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileRiffSupport : public CTableFileSupport {
 public:
  CFileRiffSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
