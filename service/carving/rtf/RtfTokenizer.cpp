/*
 * Splits RTF bytes into parts: group braces, control words with an optional number, hex characters
 * and pieces of text. read_char supplies characters from a buffer and a small stack of returned
 * ones, and get_next_part builds on it. There is a single part object, overwritten by each new
 * read, and it can be pushed back once for the next caller. The skip and read helpers count nested
 * braces to find the end of the current group.
 */
#include "RtfTokenizer.h"

#include <algorithm>
#include <climits>

namespace format::rtf_internal {

namespace {
constexpr size_t kLongestTextPart = 256;

// Other characters count as 0, so a damaged hex escape still yields a part.
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Digits accumulate up to just past the 32-bit range and stay there: a hostile run of digits
// neither overflows nor wraps into a small number.
constexpr int64_t kParamCeiling = static_cast<int64_t>(INT32_MAX) + 1;

int64_t AddDigit(int64_t value, int digit) { return std::min(value * 10 + digit, kParamCeiling); }

// The ceiling is 2147483648: negated it is exactly the smallest 32-bit value, and as a positive
// number it is cut to 2147483647.
int32_t ToParam(int64_t value, bool negative) {
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}
}  // namespace

int tokenizer::read_char() {
  if (m_UngotCount > 0) {
    const int c = m_Ungot[--m_UngotCount];
    m_LastChar = c;
    return c;
  }
  for (;;) {
    if (m_BufferPos >= m_BufferLen) {
      if (m_Ended) return -1;
      m_BufferLen = m_Source.read(m_Buffer, sizeof m_Buffer);
      m_BufferPos = 0;
      if (m_BufferLen == 0) {
        m_Ended = true;
        return -1;
      }
    }
    int c = static_cast<unsigned char>(m_Buffer[m_BufferPos++]);
    // Dropped without touching m_LastChar, so a backslash before a CR LF pair is still remembered
    // when the line feed arrives.
    if (c == '\r') continue;
    if (c == '\t') c = ' ';
    // The returned characters come back last in, first out, so they are pushed in reverse. After
    // the 'p' the reader gets 'a', 'r' and a space, which ends the word "par". The stack is empty
    // at this point, so all three fit.
    if (c == '\n' && m_LastChar == '\\') {
      // A backslash at the end of a line is a paragraph mark.
      unget_char(' ');
      unget_char('r');
      unget_char('a');
      c = 'p';
    }
    m_LastChar = c;
    return c;
  }
}

void tokenizer::unget_char(int c) {
  // A fourth character pushes out the oldest one, which would have been read last.
  if (m_UngotCount == 3) {
    m_Log.error(2, "More than 3 ungot chars");
    m_Ungot[0] = m_Ungot[1];
    m_Ungot[1] = m_Ungot[2];
    m_UngotCount = 2;
  }
  m_Ungot[m_UngotCount++] = c;
}

const part* tokenizer::get_next_part() {
  if (m_PushedBack) {
    m_PushedBack = false;
    // At the end of the input there is no part to repeat, so the caller gets null again.
    return m_HavePart ? &m_Part : nullptr;
  }
  m_Part.type = PART_TEXT;
  m_Part.has_param = false;
  m_Part.param = 0;
  m_Part.text.clear();
  m_HavePart = false;

  int c;
  do c = read_char();
  while (c == '\n');
  if (c < 0) return nullptr;
  m_HavePart = true;

  if (c == ' ') {
    // A run of spaces becomes one part; tabs count too, as read_char has turned them into spaces.
    while ((c = read_char()) == ' ') {}
    if (c >= 0) unget_char(c);
    m_Part.text = " ";
    return &m_Part;
  }
  // A semicolon that starts a part stands alone, which process_color_table relies on; inside a run
  // of text it stays part of that run.
  if (c == ';') {
    m_Part.text = ";";
    return &m_Part;
  }
  if (c == '{' || c == '}') {
    m_Part.type = c == '{' ? PART_GROUP_OPEN : PART_GROUP_CLOSE;
    return &m_Part;
  }
  if (c == '\\') {
    c = read_char();
    if (c < 0) {
      m_HavePart = false;
      return nullptr;
    }
    if (c == '\'') {
      // Two digits make one byte: "\'e9" gives 14 * 16 + 9 = 233.
      const int high = HexValue(read_char());
      const int low = HexValue(read_char());
      m_Part.type = PART_HEX_CHAR;
      // A zero byte adds nothing to a text.
      if (high || low) m_Part.text.push_back(static_cast<char>(high * 16 + low));
      return &m_Part;
    }
    if (c == '\\' || c == '{' || c == '}') {
      // An escaped mark is the mark itself.
      m_Part.text.push_back(static_cast<char>(c));
      return &m_Part;
    }
    // A control word (the symbols "-", "_" and "~" included: the table gives their characters).
    m_Part.type = PART_COMMAND;
    m_Part.text.push_back(static_cast<char>(c));
    if (c == '-' || c == '_' || c == '~') return &m_Part;
    for (;;) {
      c = read_char();
      // A space or line feed that ends a control word belongs to the word and is swallowed; the
      // characters tested next carry meaning and are returned.
      if (c < 0 || c == ' ' || c == '\n') return &m_Part;
      if (c == '\\' || c == '{' || c == '}' || c == ';') {
        unget_char(c);
        return &m_Part;
      }
      if (c == '-' || IsDigit(c)) {
        const bool negative = c == '-';
        int64_t value = negative ? 0 : c - '0';
        while (IsDigit(c = read_char())) value = AddDigit(value, c - '0');
        m_Part.param = ToParam(value, negative);
        m_Part.has_param = true;
        if (c >= 0 && c != ' ' && c != '\n') unget_char(c);
        return &m_Part;
      }
      m_Part.text.push_back(static_cast<char>(c));
    }
  }

  m_Part.text.push_back(static_cast<char>(c));
  // A longer run is split into several parts, so callers must not expect a whole word or hex pair
  // in one part.
  while (m_Part.text.size() < kLongestTextPart) {
    c = read_char();
    if (c < 0) break;
    if (c == '\\' || c == '{' || c == '}' || c == ' ') {
      unget_char(c);
      break;
    }
    if (c == '\n') continue;
    m_Part.text.push_back(static_cast<char>(c));
  }
  return &m_Part;
}

// Returns true once the close of the group it started in has been consumed, and false if the input
// ended first.
bool tokenizer::skip_to_close() {
  // A count, not recursion: hostile nesting costs no stack.
  size_t depth = 0;
  while (const part* p = get_next_part()) {
    if (p->type == PART_GROUP_OPEN) {
      ++depth;
    } else if (p->type == PART_GROUP_CLOSE) {
      if (depth == 0) return true;
      --depth;
    }
  }
  return false;
}

void tokenizer::skip_block_to_outside() { skip_to_close(); }

void tokenizer::skip_block_to_end() {
  // The close is handed back for callers whose own loop has to see it.
  if (skip_to_close()) push_back_current_part();
}

// Text of nested groups is kept and control words are dropped: "Foo {\b Bar}}" gives "Foo Bar",
// with the last brace pushed back.
std::string tokenizer::read_to_end() {
  std::string text;
  size_t depth = 0;
  while (const part* p = get_next_part()) {
    if (p->type == PART_GROUP_OPEN) {
      ++depth;
    } else if (p->type == PART_GROUP_CLOSE) {
      if (depth == 0) {
        push_back_current_part();
        break;
      }
      --depth;
    } else if (p->type == PART_TEXT || p->type == PART_HEX_CHAR) {
      text += p->text;
    }
  }
  return text;
}

}  // namespace format::rtf_internal
