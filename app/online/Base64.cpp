/*
 * Turns bytes into Base64 text, three bytes into four characters at a time.
 */
#include "Base64.h"

namespace {

const std::string& Alphabet() {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return alphabet;
}

}  // namespace

std::string Base64Encode(const uint8_t* bytes, size_t length) {
  const std::string& alphabet = Alphabet();
  std::string text;
  // Rounded up to whole groups, the exact final length: 4 bytes give 6 / 3 * 4 = 8 characters.
  text.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[(group >> shift) & 0x3f];
  }
  const size_t left = length - i;
  if (left > 0) {
    // The missing low bytes count as zero: one leftover byte gives two characters and "==", two
    // give three and "=".
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (left == 2) group |= uint32_t{bytes[i + 1]} << 8;
    text += alphabet[(group >> 18) & 0x3f];
    text += alphabet[(group >> 12) & 0x3f];
    text += left == 2 ? alphabet[(group >> 6) & 0x3f] : '=';
    text += '=';
  }
  return text;
}
