#pragma once

#include "CTableFileSupport.h"

class CFileMP3Support : public CTableFileSupport {
 public:
  CFileMP3Support();
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
};
