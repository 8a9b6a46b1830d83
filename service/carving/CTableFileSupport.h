#pragma once

#include "CFileSupport.h"

#include <cstdint>

// A handler described by its row of the handler table: type identifier and optional
// first-level signature; no size at once and no preview unless a subclass says so.
class CTableFileSupport : public CFileSupport {
 public:
  CTableFileSupport(const char* typeId, const uint8_t* sign, int32_t signLen);

  bool HasFileSizeAtOnce() override;
  bool HasFileSign() override;
  bool GetFileSign(SUPERREC_SIMPLETYPE* sign) override;
  uint64_t GetFileSizeAtOnce(unsigned char* bytes) override;
  void GetSupportFormat(char* out) override;
  bool GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                        unsigned int* length) override;

 private:
  const char* m_TypeId;
  const uint8_t* m_Sign;
  int32_t m_SignLen;
};
