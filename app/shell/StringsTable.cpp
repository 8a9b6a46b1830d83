/*
 * Parses string tables in one forward pass. Reader keeps a single position that SkipSpace, Expect
 * and Token move on, and ParseStringsTable asks it for key, "=", value and ";" in turn until only
 * blanks and comments are left. The first error rejects the whole table, so a caller never gets a
 * partly filled one.
 */
#include "StringsTable.h"

#include <cstdint>

#include "AtomicFile.h"

namespace {

// 16 MiB, the limit handed to the file read.
constexpr size_t kMaxTableBytes = 16u << 20;

// Works on a view, so the text must outlive the reader; the tokens it returns are copies.
class Reader {
 public:
  explicit Reader(std::string_view text) : m_Text(text) {
    // A UTF-8 byte-order mark is allowed at the start.
    if (m_Text.substr(0, 3) == "\xEF\xBB\xBF") m_At = 3;
  }

  // Skips blanks and comments; false on an unterminated comment.
  bool SkipSpace() {
    while (m_At < m_Text.size()) {
      const char c = m_Text[m_At];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++m_At;
      } else if (m_Text.substr(m_At, 2) == "//") {
        const auto end = m_Text.find('\n', m_At);
        m_At = end == std::string_view::npos ? m_Text.size() : end + 1;
      } else if (m_Text.substr(m_At, 2) == "/*") {
        const auto end = m_Text.find("*/", m_At + 2);
        if (end == std::string_view::npos) return false;
        m_At = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool AtEnd() const { return m_At >= m_Text.size(); }

  bool Expect(char c) {
    if (!SkipSpace() || AtEnd() || m_Text[m_At] != c) return false;
    ++m_At;
    return true;
  }

  // An empty quoted text is a valid token, while an empty bare word is an error. A bare word ends
  // at the first other character, which stays unread for the next call.
  std::optional<std::string> Token() {
    if (!SkipSpace() || AtEnd()) return std::nullopt;
    if (m_Text[m_At] == '"') return Quoted();
    std::string word;
    while (!AtEnd() && IsWordCharacter(m_Text[m_At])) word += m_Text[m_At++];
    if (word.empty()) return std::nullopt;
    return word;
  }

 private:
  static bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
  }

  std::optional<std::string> Quoted() {
    ++m_At;
    std::string value;
    while (!AtEnd()) {
      const char c = m_Text[m_At++];
      if (c == '"') return value;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (AtEnd()) return std::nullopt;
      const char escaped = m_Text[m_At++];
      switch (escaped) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'U':
        case 'u':
          if (!AppendCodePoint(value)) return std::nullopt;
          break;
        // Covers \" and \\, and any other escaped character also stands for itself.
        default: value += escaped; break;
      }
    }
    return std::nullopt;
  }

  // Reads exactly four hex digits and appends the character as UTF-8. For "00E9" the point is
  // 0xE9, which takes the two-byte branch and gives C3 A9.
  bool AppendCodePoint(std::string& value) {
    if (m_Text.size() - m_At < 4) return false;
    uint32_t point = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = m_Text[m_At++];
      point <<= 4;
      if (c >= '0' && c <= '9') point |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') point |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') point |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    // Surrogate halves are refused and pairs are not joined, so a character above U+FFFF must
    // stand in the table directly as UTF-8.
    if (point >= 0xD800 && point <= 0xDFFF) return false;
    if (point < 0x80) {
      value += static_cast<char>(point);
    } else if (point < 0x800) {
      value += static_cast<char>(0xC0 | (point >> 6));
      value += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      value += static_cast<char>(0xE0 | (point >> 12));
      value += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      value += static_cast<char>(0x80 | (point & 0x3F));
    }
    return true;
  }

  std::string_view m_Text;
  size_t m_At = 0;
};

}  // namespace

std::optional<StringsTable> ParseStringsTable(std::string_view text) {
  Reader reader(text);
  StringsTable table;
  for (;;) {
    // Blanks and comments are skipped before the end test, so a comment after the last entry is
    // not taken for a broken key.
    if (!reader.SkipSpace()) return std::nullopt;
    if (reader.AtEnd()) return table;
    auto key = reader.Token();
    if (!key || !reader.Expect('=')) return std::nullopt;
    auto value = reader.Token();
    if (!value || !reader.Expect(';')) return std::nullopt;
    // A repeated key takes the value of its last entry.
    table[*key] = std::move(*value);
  }
}

std::optional<StringsTable> ReadStringsTable(const std::string& path) {
  const auto text = foundation::ReadWholeFile(path, kMaxTableBytes);
  if (!text) return std::nullopt;
  return ParseStringsTable(*text);
}
