/*
 * Gives file-type handlers their defaults for the optional questions, which answer no or nothing,
 * and the helpers that fill signature and result records.
 */
#include "CFileSupport.h"

#include <cstring>

bool CFileSupport::GetFileSign(SUPERREC_SIMPLETYPE*) { return false; }

bool CFileSupport::GetComplexFileType(const unsigned char*) { return false; }

bool CFileSupport::GetComplexFileStarts(CSignStartTable&) { return false; }

bool CFileSupport::GetPreviewData(void*, long long, unsigned char**, unsigned int*) { return false; }

std::unique_ptr<CCandidateState> CFileSupport::TakeCandidateState() { return nullptr; }

// The state is ignored here, so a handler that keeps one has to override this to use it.
bool CFileSupport::GetCandidateFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info, CCandidateState*) {
  return GetRawFileInfo(reader, info);
}

void CFileSupport::WriteTypeId(char* out, const char* typeId) {
  if (!out) return;
  std::memset(out, 0, 21);
  // At most 20 characters go into the 21 zeroed bytes, so a longer identifier is cut and still
  // ends in NUL.
  std::strncpy(out, typeId, 20);
}

bool CFileSupport::WriteSign(SUPERREC_SIMPLETYPE* sign, const void* bytes, int32_t length) {
  // A signature that does not fit is refused whole, and the record stays as it was.
  if (!sign || length <= 0 || length > static_cast<int32_t>(sizeof sign->Sign)) return false;
  std::memcpy(sign->Sign, bytes, static_cast<size_t>(length));
  sign->SignLen = length;
  return true;
}

void CFileSupport::SetExt(SUPERREC_FILEINFO* info, const char* ext) {
  std::memset(info->szExtName, 0, sizeof info->szExtName);
  std::strncpy(info->szExtName, ext, sizeof info->szExtName - 1);
  // Added with OR, so that flags set earlier stay.
  info->bFlags |= FLAG_EXT;
}

void CFileSupport::Accept(SUPERREC_FILEINFO* info, uint64_t size, const char* ext) {
  info->llFileSize = size;
  info->bFlags |= FLAG_SIZE;
  SetExt(info, ext);
  info->bValid = 1;
  info->bFlags |= FLAG_VALID;
}
