/*
 * Declares the handler for files with an ID3 tag, sized by walking what follows it.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileMP3Support : public CTableFileSupport {
 public:
  CFileMP3Support();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
