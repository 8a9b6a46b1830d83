/*
 * Hashes, shortens, pads and encodes UTF-8 texts, and names the type of a file. The functions keep
 * no state between calls and work on their argument alone, except VerifyFileType, which passes the
 * result of Suffix to the extension table.
 */
#include <openssl/evp.h>

#include <QString>

#include "NSStringMyExtensions.h"
#include "TextKey.h"
#include "Utf8Text.h"

namespace MyExtensions {

std::string md5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first, so 0xa7 is written "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

std::string Suffix(std::string_view text) {
  // Only the last dot counts: "a.tar.GZ" gives ".gz", "README" gives "readme", and "name." gives
  // ".".
  const auto dot = text.rfind('.');
  const std::string_view part = dot == std::string_view::npos ? text : text.substr(dot);
  // Plain ASCII, the usual extension, is lowered in place: this runs for every found file.
  bool ascii = true;
  for (const char c : part) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())).toLower().toStdString();
  std::string lower(part);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string ShowLeng(std::string_view text, int32_t limit) {
  const std::vector<Utf8Character> characters = SplitUtf8(text);
  size_t utf16Units = 0;
  int64_t width = 0;
  for (const auto& character : characters) {
    utf16Units += character.utf16Units;
    width += character.displayWidth;
  }
  // Fewer UTF-16 units than the limit is short enough even when the text is wider: six CJK
  // characters pass a limit of 10 at width 12. The test for a positive limit keeps a negative one
  // from becoming a huge size_t.
  if (limit > 0 && utf16Units < static_cast<size_t>(limit)) return std::string(text);
  if (width <= limit) return std::string(text);

  // Head and tail get half the limit each and the dots are not counted: "abcdefghijkl" at limit 10
  // becomes "abcde...hijkl", 13 wide. With a limit of zero or more the two cannot overlap, as
  // together they are narrower than the text.
  const int64_t half = limit / 2;
  size_t headCount = 0;
  for (int64_t used = 0; headCount < characters.size(); ++headCount) {
    if (used + characters[headCount].displayWidth > half) break;
    used += characters[headCount].displayWidth;
  }
  size_t tailStart = characters.size();
  for (int64_t used = 0; tailStart > 1; --tailStart) {
    if (used + characters[tailStart - 1].displayWidth > half) break;
    used += characters[tailStart - 1].displayWidth;
  }
  // Cuts fall on character offsets, so a multi-byte character is not split.
  std::string result(text.substr(0, headCount == characters.size() ? text.size() : characters[headCount].offset));
  result += "...";
  if (tailStart < characters.size()) result += text.substr(characters[tailStart].offset);
  return result;
}

std::string CreateFileName(std::string_view extension, uint64_t number) {
  std::string digits = std::to_string(number);
  // Padding only: 42 becomes "000000042", while a number of ten digits keeps them all.
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
  return "F" + digits + std::string(extension);
}

std::string urlEncodeStr(std::string_view text) {
  static constexpr std::string_view kReserved = "?!@#$^&%*+,:;='\"`<>()[]{}/\\|";
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // "%" is in the list, so text already encoded is encoded again: "%20" becomes "%2520". Spaces
    // and non-ASCII bytes pass unchanged.
    if (kReserved.find(c) == std::string_view::npos) {
      encoded += c;
    } else {
      const auto value = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[value >> 4];
      encoded += kHex[value & 0x0f];
    }
  }
  return encoded;
}

std::string VerifyFileType(std::string_view text) {
  const std::optional<size_t> group = FileTypeGroupIndex(Suffix(text));
  // This tests the optional, not the index, so group 0 counts as found.
  return group ? FileTypeGroups()[*group].key : TrKey("其他");
}

}  // namespace MyExtensions
