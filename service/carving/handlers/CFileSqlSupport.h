/*
 * Sizes SQLite databases from the header's page size and count, or by walking the pages without
 * one.
 */
#pragma once

#include "CTableFileSupport.h"

class CFileSqlSupport : public CTableFileSupport {
 public:
  CFileSqlSupport();
  // Found by its signature alone.
  bool GetComplexFileStarts(CSignStartTable&) override { return true; }
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
