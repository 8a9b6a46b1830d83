#include "CFilePDFSupport.h"

#include "CFileBytes.h"
#include "FileBytesSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
const uint8_t kPdfSign[] = {'%', 'P', 'D', 'F'};
constexpr uint64_t kHeadBytes = 512;
constexpr uint64_t kReadChunk = 0x780000;
constexpr uint64_t kLargestSearch = 136 * kReadChunk;
constexpr uint64_t kSmallestPdf = 4097;
constexpr size_t kVersionChars = 16;

bool IsBlank(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The /L number of a linearization dictionary in the head bytes; 0 when there is none. A number
// too large for 64 bits stays at the largest.
uint64_t LinearizedLength(const uint8_t* head, size_t length) {
  const auto marker = FindInBytes(head, length, "Linearized", 10);
  if (!marker) return 0;
  for (size_t p = *marker + 10; p + 1 < length; ++p) {
    if (head[p] == '>') return 0;
    if (head[p] != '/' || head[p + 1] != 'L') continue;
    size_t q = p + 2;
    while (q < length && IsBlank(head[q])) ++q;
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (; q < length && head[q] >= '0' && head[q] <= '9'; ++q) {
      const uint64_t digit = head[q] - '0';
      value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
  }
  return 0;
}

// Bytes read at a "%EOF": the marker, its line end, blanks and the first words after them.
constexpr size_t kEofLook = 64;
constexpr size_t kLargestNumber = 10;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The length of the line end at the start of the bytes: CR LF, CR or LF; 0 for none.
size_t LineEndLength(const uint8_t* p, size_t n) {
  if (n >= 2 && p[0] == '\r' && p[1] == '\n') return 2;
  return n >= 1 && (p[0] == '\r' || p[0] == '\n') ? 1 : 0;
}

// True when the bytes, after blanks, begin a further incremental-update section: its
// cross-reference table ("xref") or an object of its body ("12 0 obj").
bool BeginsUpdate(const uint8_t* p, size_t n) {
  size_t i = 0;
  auto blanks = [&] {
    const size_t from = i;
    while (i < n && IsBlank(p[i])) ++i;
    return i > from;
  };
  auto number = [&] {
    const size_t from = i;
    while (i < n && IsDigit(p[i]) && i - from < kLargestNumber) ++i;
    return i > from && (i == n || !IsDigit(p[i]));
  };
  blanks();
  if (n - i >= 4 && std::memcmp(p + i, "xref", 4) == 0) return true;
  return number() && blanks() && number() && blanks() && n - i >= 3 && std::memcmp(p + i, "obj", 3) == 0;
}

// The PDF's end: the first "%EOF" followed by a zero byte within its next three bytes ends it at
// that byte; one followed by bytes that begin no further update section ends it with its line.
// The search stops at the first such end; 0 when there is none.
uint64_t EndOfPdf(CFileBytes& file) {
  uint64_t end = 0;
  ForEachPiece(file, 0, kLargestSearch, 3, [&](const uint8_t* piece, size_t count, uint64_t at) {
    for (size_t from = 0; const auto hit = FindInBytes(piece + from, count - from, "%EOF", 4);) {
      const uint64_t x = at + from + *hit;
      // Read from the file, not the piece: a marker near the piece's end sees its following bytes.
      uint8_t look[kEofLook];
      file.Copy(x, look, sizeof look);
      for (size_t k = 4; k < 7; ++k) {
        if (look[k] == 0) {
          end = x + k;
          return true;
        }
      }
      const size_t line = 4 + LineEndLength(look + 4, sizeof look - 4);
      if (!BeginsUpdate(look + line, sizeof look - line)) {
        end = x + line;
        return true;
      }
      from += *hit + 1;
    }
    return false;
  });
  return end;
}
}  // namespace

CFilePDFSupport::CFilePDFSupport() : CTableFileSupport("FILE_TYPE_PDF", kPdfSign, sizeof kPdfSign) {}

bool CFilePDFSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint8_t head[kHeadBytes];
  file.Copy(0, head, sizeof head);
  if (head[6] < 0x20 || head[6] > 0x7E) return false;

  char version[kVersionChars + 1] = {};
  for (size_t k = 0; k < kVersionChars; ++k) {
    const uint8_t c = head[5 + k];
    if (c == '\n' || c == '\r' || c == '%') break;
    version[k] = static_cast<char>(c);
  }
  std::snprintf(info->szFileName, sizeof info->szFileName, "version:%s", version);
  info->bFlags |= FLAG_NAME;
  const char* illustrator = "<</Illustrator ";
  const bool ai = FindInFile(file, 0, file.Window() / 2, illustrator, std::strlen(illustrator)).has_value();
  SetExt(info, ai ? "ai" : "pdf");

  const size_t held = static_cast<size_t>(std::min<uint64_t>(kHeadBytes, file.Remaining()));
  uint64_t length = LinearizedLength(head, held);
  if (length == 0) length = EndOfPdf(file);
  if (length >= kSmallestPdf) {
    info->llFileSize = length;
    info->bValid = 1;
    info->bFlags |= FLAG_SIZE | FLAG_VALID;
  }
  return true;
}
