/*
 * Reads lines made of an extension, an offset and a list of byte items, skipping lines that start
 * with #. One cursor moves forward through the text and each reader leaves it behind what it took,
 * so Run must call them in that order; the tests against m_End mean that no terminating NUL is
 * needed. The line abc 0x10 0xFFD8, "x" gives abc, offset 16 and the bytes FF D8 78.
 */
#include "CustomSignatureParser.h"

#include <optional>

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only one character after the backslash counts, so \012 yields 0 and then the digits 1 and 2;
// unlisted characters, the quotes and the backslash among them, stand for themselves.
uint8_t Unescape(char c) {
  switch (c) {
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case '0':
      return 0;
    case 'b':
      return 8;
    default:
      return static_cast<uint8_t>(c);
  }
}

class Parser {
 public:
  Parser(const char* text, size_t length) : m_P(text), m_End(text + length) {}

  std::vector<custom_signature> Run() {
    std::vector<custom_signature> result;
    while (m_P < m_End) {
      if (*m_P == '#') {
        SkipLine();
        continue;
      }
      custom_signature sig;
      const char* extStart = m_P;
      while (m_P < m_End && !IsSpace(*m_P)) ++m_P;
      sig.extension.assign(extStart, m_P);
      while (m_P < m_End && IsSpace(*m_P)) ++m_P;
      sig.offset = ReadOffset();
      // A syntax error ends the parse and drops the signature being read, with the bytes it
      // already had.
      if (!ReadBytes(sig.bytes)) break;
      if (m_P < m_End) ++m_P;  // the line feed
      if (!sig.bytes.empty()) result.push_back(std::move(sig));
    }
    return result;
  }

 private:
  void SkipLine() {
    while (m_P < m_End && *m_P != '\n') ++m_P;
    if (m_P < m_End) ++m_P;
  }

  bool HexPrefix() const { return m_End - m_P >= 2 && m_P[0] == '0' && (m_P[1] == 'x' || m_P[1] == 'X'); }

  // Without digits the result is 0, and values past 32 bits wrap; 0x1F gives 1 * 16 + 15 = 31.
  uint32_t ReadOffset() {
    uint32_t value = 0;
    if (HexPrefix()) {
      m_P += 2;
      while (m_P < m_End && HexValue(*m_P) >= 0) value = value * 16 + static_cast<uint32_t>(HexValue(*m_P++));
      return value;
    }
    while (m_P < m_End && *m_P >= '0' && *m_P <= '9') value = value * 10 + static_cast<uint32_t>(*m_P++ - '0');
    return value;
  }

  // One character of a quoted item, escapes resolved; nothing at the end of the text.
  std::optional<uint8_t> QuotedChar() {
    if (m_P >= m_End) return std::nullopt;
    if (*m_P != '\\') return static_cast<uint8_t>(*m_P++);
    ++m_P;
    if (m_P >= m_End) return std::nullopt;
    return Unescape(*m_P++);
  }

  // Items up to the line's end; false on a syntax error.
  bool ReadBytes(std::vector<uint8_t>& bytes) {
    while (m_P < m_End && *m_P != '\n') {
      const char c = *m_P;
      if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
        ++m_P;
      } else if (c == '"') {
        ++m_P;
        for (;;) {
          // The closing quote ends the item, not the line end, so a line feed inside quotes is
          // taken as a byte.
          if (m_P >= m_End) return false;
          if (*m_P == '"') {
            ++m_P;
            break;
          }
          const auto byte = QuotedChar();
          if (!byte) return false;
          bytes.push_back(*byte);
        }
      } else if (c == '\'') {
        ++m_P;
        const auto byte = QuotedChar();
        if (!byte || m_P >= m_End || *m_P != '\'') return false;
        ++m_P;
        bytes.push_back(*byte);
      } else if (HexPrefix()) {
        m_P += 2;
        while (m_End - m_P >= 2 && HexValue(m_P[0]) >= 0 && HexValue(m_P[1]) >= 0) {
          bytes.push_back(static_cast<uint8_t>(HexValue(m_P[0]) * 16 + HexValue(m_P[1])));
          m_P += 2;
        }
        // Digits come in pairs: 0xFFD yields FF and then fails on the lone D.
        if (m_P < m_End && HexValue(*m_P) >= 0) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  const char* m_P;
  const char* m_End;
};
}  // namespace

std::vector<custom_signature> ParseCustomSignatures(const char* text, size_t length) {
  return Parser(text, length).Run();
}
