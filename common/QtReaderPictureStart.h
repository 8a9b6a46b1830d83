#pragma once
// The first bytes of a found picture only Qt's readers draw: a PDF, an icon or cursor, an Apple
// icon, a TGA. A magic comparison, nothing parsed: the lean picture reader hands these to the Qt
// reader, and the application's first look counts them as pictures.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline bool StartsAsQtReaderPicture(const uint8_t* bytes, size_t size) {
  const auto starts = [bytes, size](const char* magic, size_t length) {
    return size >= length && std::memcmp(bytes, magic, length) == 0;
  };
  // TGA has no magic: an uncompressed or RLE true-colour, grey or palette picture with a known
  // colour map type and pixel depth.
  const bool tga =
      size >= 18 && bytes[1] <= 1 &&
      (bytes[2] == 1 || bytes[2] == 2 || bytes[2] == 3 || bytes[2] == 9 || bytes[2] == 10 || bytes[2] == 11) &&
      (bytes[16] == 8 || bytes[16] == 15 || bytes[16] == 16 || bytes[16] == 24 || bytes[16] == 32);
  return starts("%PDF-", 5) || starts("\0\0\1\0", 4) || starts("\0\0\2\0", 4) ||  // PDF, ICO, CUR
         starts("icns", 4) || tga;
}

// The most first bytes StartsAsQtReaderPicture looks at.
inline constexpr size_t kQtReaderPictureStartBytes = 18;
