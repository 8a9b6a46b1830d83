/*
 * Recognises mail stores by three alternative opening byte patterns and reads their size from a
 * header field. The base class gets no signature, so HasFileSign returns false and the patterns
 * are offered through GetComplexFileStarts and GetComplexFileType. GetRawFileInfo picks the field
 * to read by the first byte.
 */
#include "CFileOutlookSupport.h"

#include "CFileBytes.h"
#include "CSignStartTable.h"
#include "FileBytesSearch.h"

#include <cstring>

namespace {
const uint8_t kPstHead[] = {'!', 'B', 'D', 'N'};
const uint8_t kDbxHead[] = {0xCF, 0xAD, 0x12, 0xFE};
const uint8_t kExpressFolderHead[] = {0x9C, 0xCB, 0xCB, 0x8D, 0x13, 0x75, 0xD2, 0x11,
                                      0x91, 0x58, 0x00, 0xC0, 0x4F, 0x79, 0x56, 0xA4};
constexpr uint64_t kSmallestDbx = 128;
constexpr uint64_t kSmallestAnsiPst = 461;
constexpr uint64_t kSmallestUnicodePst = 513;
}  // namespace

CFileOutlookSupport::CFileOutlookSupport() : CTableFileSupport("FILE_TYPE_OUTLOOK", nullptr, 0) {}

bool CFileOutlookSupport::HasFileSign() { return false; }

// The caller must supply at least 16 readable bytes, the length of the longest pattern.
bool CFileOutlookSupport::GetComplexFileType(const unsigned char* bytes) {
  return std::memcmp(bytes, kPstHead, sizeof kPstHead) == 0 || std::memcmp(bytes, kDbxHead, sizeof kDbxHead) == 0 ||
         std::memcmp(bytes, kExpressFolderHead, sizeof kExpressFolderHead) == 0;
}

bool CFileOutlookSupport::GetComplexFileStarts(CSignStartTable& starts) {
  starts.Add(0, kPstHead, sizeof kPstHead);
  starts.Add(0, kDbxHead, sizeof kDbxHead);
  starts.Add(0, kExpressFolderHead, sizeof kExpressFolderHead);
  return true;
}

bool CFileOutlookSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const uint8_t first = file.U8(0);
  if (first == 0xCF) {
    const uint64_t length = file.Le32(124);
    // The size field itself ends at byte 128, so a smaller length could not even cover it.
    if (length < kSmallestDbx) return false;
    Accept(info, length, "dbx");
    return true;
  }
  if (first != '!') return false;
  // Versions 14 and 15 are the 8-bit format with 32-bit offsets; later ones use 64-bit offsets.
  const uint8_t version = file.U8(10);
  const bool ansi = version == 14 || version == 15;
  // Version 14 reads four bytes at 168, while version 23 reads eight at 184.
  const uint64_t length = ansi ? file.Le32(168) : FileLe64(file, 184);
  if (length < (ansi ? kSmallestAnsiPst : kSmallestUnicodePst)) return false;
  Accept(info, length, "pst");
  return true;
}
