/*
 * Turns a found file's raw bytes into UTF-8 preview text. TextFilePreview cuts the data at a NUL
 * and hands the piece to PreviewTextFromBytes, which copies it when IsValidUtf8 accepts every byte
 * and otherwise recodes it byte by byte. One bad sequence therefore switches the whole piece to
 * Latin-1.
 */
#include "PreviewText.h"

#include <cstring>

bool IsValidUtf8(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  while (i < length) {
    const uint8_t lead = bytes[i];
    size_t extra = 0;
    uint32_t least = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, least = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, least = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, least = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // Compared against what is left, so a sequence cut off by the end is refused before the loop
    // below reads past the buffer.
    if (extra >= length - i) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string PreviewTextFromBytes(const uint8_t* bytes, size_t length) {
  if (IsValidUtf8(bytes, length)) return std::string(reinterpret_cast<const char*>(bytes), length);
  std::string text;
  text.reserve(length + length / 2);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = bytes[i];
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      // A Latin-1 byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

std::optional<std::string> TextFilePreview(const std::vector<uint8_t>& data) {
  if (data.empty()) return std::nullopt;
  const void* nul = std::memchr(data.data(), 0, data.size());
  const size_t untilNul = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data()) : data.size();
  // With a NUL at offset 0 the cut would leave an empty text, so the whole data is used instead.
  return PreviewTextFromBytes(data.data(), untilNul == 0 ? data.size() : untilNul);
}
