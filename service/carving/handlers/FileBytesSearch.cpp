/*
 * Searches long stretches of a file in bounded memory and reads 64-bit numbers from two 32-bit
 * halves. FindInFile passes its search to ForEachPiece, which hands over overlapping pieces until
 * the callback returns true or the range ends.
 */
#include "FileBytesSearch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kPieceBytes = 65536;
}

void ForEachPiece(CFileBytes& file, uint64_t from, uint64_t end, size_t overlap,
                  const std::function<bool(const uint8_t*, size_t, uint64_t)>& each) {
  end = std::min(end, file.Remaining());
  std::vector<uint8_t> piece(kPieceBytes + overlap);
  // The step is shorter than the piece, so a match across a boundary is seen whole: a 4-byte
  // needle has overlap 3, and one starting at 65535 fits in the first 65539 bytes.
  for (uint64_t at = from; at < end; at += kPieceBytes) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(piece.size(), end - at));
    file.Copy(at, piece.data(), count);
    // Once a piece reaches the end, another would hold only repeated overlap.
    if (each(piece.data(), count, at) || end - at <= piece.size()) return;
  }
}

std::optional<size_t> FindInBytes(const uint8_t* bytes, size_t length, const void* needle, size_t needleLength) {
  if (needleLength == 0 || needleLength > length) return std::nullopt;
  const void* hit = memmem(bytes, length, needle, needleLength);
  if (!hit) return std::nullopt;
  return static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
}

std::optional<uint64_t> FindInFile(CFileBytes& file, uint64_t from, uint64_t end, const void* needle, size_t length) {
  std::optional<uint64_t> found;
  if (length == 0) return found;
  ForEachPiece(file, from, end, length - 1, [&](const uint8_t* piece, size_t count, uint64_t at) {
    if (const auto hit = FindInBytes(piece, count, needle, length)) found = at + *hit;
    return found.has_value();
  });
  return found;
}

uint64_t FileLe64(CFileBytes& file, uint64_t off) {
  return static_cast<uint64_t>(file.Le32(off)) | static_cast<uint64_t>(file.Le32(off + 4)) << 32;
}

uint64_t FileBe64(CFileBytes& file, uint64_t off) {
  return static_cast<uint64_t>(file.Be32(off)) << 32 | file.Be32(off + 4);
}

// "AB" becomes 41 00 42 00, with no terminating unit.
std::string Utf16Le(const char* ascii) {
  std::string out;
  for (const char* c = ascii; *c; ++c) {
    out.push_back(*c);
    out.push_back('\0');
  }
  return out;
}
