/*
 * Formats the start of a block as hexadecimal rows. HexRows makes the digit strings, from which
 * HexText and DataText derive the visible columns; LineText needs just the row number.
 */
#include "HexDump.h"

#include <algorithm>
#include <optional>

namespace hex_dump {

namespace {

std::optional<int> DigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> HexRows(const PreviewBytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t count = std::min(bytes.size(), kShownBytes);
  std::vector<std::string> rows;
  // Rounds up, so 20 bytes reserve (20 + 15) / 16 = 2 rows.
  rows.reserve((count + kRowBytes - 1) / kRowBytes);
  for (size_t start = 0; start < count; start += kRowBytes) {
    std::string row;
    for (size_t i = start; i < std::min(count, start + kRowBytes); ++i) {
      row += kDigits[bytes[i] >> 4];
      row += kDigits[bytes[i] & 0x0f];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string LineText(size_t row) {
  // Row 3 starts at byte 48 and reads "00000048".
  std::string offset = std::to_string(row * kRowBytes);
  if (offset.size() < 8) offset.insert(0, 8 - offset.size(), '0');
  return offset;
}

std::string HexText(const std::string& digits) {
  std::string text;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    text.append(digits, i, 2);
    text += ' ';
    // i counts digits, so i / 2 + 1 is the number of pairs written: "0011223344" becomes "00 11 22
    // 33  44 ".
    if ((i / 2 + 1) % 4 == 0) text += ' ';
  }
  return text;
}

std::string DataText(const std::string& digits) {
  if (digits.empty() || digits.size() % 2 != 0) return {};
  std::string text;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const std::optional<int> high = DigitValue(digits[i]);
    const std::optional<int> low = DigitValue(digits[i + 1]);
    // One unusable pair empties the whole text, not just its own place. "4100" gives "A."; other
    // control characters pass unchanged.
    if (!high || !low) return {};
    const int value = *high * 16 + *low;
    if (value > 127) return {};
    text += value == 0 ? '.' : static_cast<char>(value);
  }
  return text;
}

}  // namespace hex_dump
