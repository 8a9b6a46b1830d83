/*
 * Walks a UTF-8 text from front to back and cuts it into characters that cover it without gaps. A
 * byte that starts no accepted sequence is taken alone, so the walk still advances.
 */
#include "Utf8Text.h"

namespace {

// Length of a well-formed sequence starting at text[at], or 0 when it is not one.
size_t SequenceLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  if (lead < 0x80) return 1;
  // 0x80 to 0xc1 cannot lead: they are continuation bytes or overlong two-byte forms.
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  else return 0;
  // A sequence cut off by the text's end is refused before its missing bytes are read.
  if (length > text.size() - at) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::vector<Utf8Character> SplitUtf8(std::string_view text) {
  std::vector<Utf8Character> characters;
  for (size_t at = 0; at < text.size();) {
    Utf8Character character;
    character.offset = at;
    const size_t length = SequenceLength(text, at);
    character.length = length == 0 ? 1 : length;
    character.utf16Units = length == 4 ? 2 : 1;
    character.displayWidth = length >= 3 ? 2 : 1;
    characters.push_back(character);
    at += character.length;
  }
  return characters;
}
