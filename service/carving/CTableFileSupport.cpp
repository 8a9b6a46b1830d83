/*
 * Answers a handler's identity questions from the constructor's values, whose pointers are kept
 * without copying and must outlive the handler; size and preview are refused.
 */
#include "CTableFileSupport.h"

CTableFileSupport::CTableFileSupport(const char* typeId, const uint8_t* sign, int32_t signLen)
    : m_TypeId(typeId), m_Sign(sign), m_SignLen(signLen) {}

bool CTableFileSupport::HasFileSizeAtOnce() { return false; }

bool CTableFileSupport::HasFileSign() { return m_SignLen > 0; }

bool CTableFileSupport::GetFileSign(SUPERREC_SIMPLETYPE* sign) { return WriteSign(sign, m_Sign, m_SignLen); }

uint64_t CTableFileSupport::GetFileSizeAtOnce(unsigned char*) { return 0; }

void CTableFileSupport::GetSupportFormat(char* out) { WriteTypeId(out, m_TypeId); }

bool CTableFileSupport::GetThumbnailData(CDiskMappingPointer&, long long, unsigned char** buffer, unsigned int*) {
  // Cleared so that the caller is not left with a stale pointer.
  if (buffer) *buffer = nullptr;
  return false;
}
