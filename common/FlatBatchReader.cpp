#include "FlatBatchReader.h"

#include "Utf8Append.h"

#include <limits>

namespace {

constexpr size_t kFailed = std::string_view::npos;
constexpr std::string_view kListKey = "\"FileList\"";

// The white space of JSON; the general reader skips nothing else between tokens.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpace(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// At `at`, after optional white space, the character `c`: the position after it, or kFailed.
size_t Expect(std::string_view text, size_t at, char c) {
  at = SkipSpace(text, at);
  return at < text.size() && text[at] == c ? at + 1 : kFailed;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `at` as a code unit, or -1.
int CodeUnit(std::string_view text, size_t at) {
  if (at > text.size() || text.size() - at < 4) return -1;
  int unit = 0;
  for (size_t i = 0; i < 4; ++i) {
    const int digit = HexDigit(text[at + i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The \u escape at `at` (just after the backslash and the u): its code point and the position
// after it, a surrogate pair taken whole. A lone or reversed surrogate is left to the general
// reader, whose answer for it is its own.
size_t UnicodeEscape(std::string_view text, size_t at, uint32_t& codePoint) {
  const int unit = CodeUnit(text, at);
  if (unit < 0 || IsLowSurrogate(unit)) return kFailed;
  at += 4;
  if (!IsHighSurrogate(unit)) {
    codePoint = static_cast<uint32_t>(unit);
    return at;
  }
  if (text.size() - at < 6 || text[at] != '\\' || text[at + 1] != 'u') return kFailed;
  const int low = CodeUnit(text, at + 2);
  if (!IsLowSurrogate(low)) return kFailed;
  codePoint = 0x10000 + ((static_cast<uint32_t>(unit) & 0x3FF) << 10) + (static_cast<uint32_t>(low) & 0x3FF);
  return at + 6;
}

// The single-character escapes after a backslash and what they stand for; 0 for none.
char SimpleEscape(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The string token at `at` (its opening quote): its contents in `body`, whether they hold an
// escape, and the position after the closing quote; kFailed for a control character or an
// escape this reader leaves to the general one.
size_t ScanString(std::string_view text, size_t at, std::string_view& body, bool& escaped) {
  if (at >= text.size() || text[at] != '"') return kFailed;
  const size_t start = ++at;
  escaped = false;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      body = text.substr(start, at - start);
      return at + 1;
    }
    if (c < 0x20) return kFailed;
    if (c != '\\') {
      ++at;
      continue;
    }
    escaped = true;
    if (++at >= text.size()) return kFailed;
    if (text[at] == 'u') {
      uint32_t ignored = 0;
      at = UnicodeEscape(text, at + 1, ignored);
      if (at == kFailed) return kFailed;
    } else if (SimpleEscape(text[at]) != 0) {
      ++at;
    } else {
      return kFailed;
    }
  }
  return kFailed;
}

// The contents of a string that ScanString accepted, escapes decoded.
std::string Decode(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t plain = 0;
  size_t at = 0;
  while (at < body.size()) {
    if (body[at] != '\\') {
      ++at;
      continue;
    }
    out.append(body.data() + plain, at - plain);
    const char kind = body[at + 1];
    if (kind == 'u') {
      uint32_t codePoint = 0;
      at = UnicodeEscape(body, at + 2, codePoint);
      if (at == kFailed) return out;  // not reached: the text was checked
      AppendUtf8(out, codePoint);
    } else {
      out += SimpleEscape(kind);
      at += 2;
    }
    plain = at;
  }
  out.append(body.data() + plain, body.size() - plain);
  return out;
}

// The record object at `at` (after white space): its members into `members` and the position
// after its closing brace, or kFailed when it is not an object of at most `maxMembers` string
// members.
template <typename Member>
size_t ScanRecord(std::string_view text, size_t at, std::vector<Member>& members,
                  size_t maxMembers = std::numeric_limits<size_t>::max()) {
  members.clear();
  at = Expect(text, at, '{');
  if (at == kFailed) return kFailed;
  at = SkipSpace(text, at);
  if (at < text.size() && text[at] == '}') return at + 1;
  while (true) {
    Member member;
    at = ScanString(text, SkipSpace(text, at), member.key, member.keyEscaped);
    if (at == kFailed) return kFailed;
    at = Expect(text, at, ':');
    if (at == kFailed) return kFailed;
    at = ScanString(text, SkipSpace(text, at), member.value, member.valueEscaped);
    if (at == kFailed || members.size() == maxMembers) return kFailed;
    members.push_back(member);
    at = SkipSpace(text, at);
    if (at >= text.size()) return kFailed;
    if (text[at] == '}') return at + 1;
    if (text[at] != ',') return kFailed;
    ++at;
  }
}

}  // namespace

std::optional<std::string> FlatRecord::StringMember(std::string_view key) const {
  for (auto it = m_Members.rbegin(); it != m_Members.rend(); ++it) {
    if (it->keyEscaped ? Decode(it->key) != key : it->key != key) continue;
    return it->valueEscaped ? Decode(it->value) : std::string(it->value);
  }
  return std::nullopt;
}

bool ReadFlatRecord(std::string_view text, FlatRecord& record, size_t maxMembers) {
  const size_t end = ScanRecord(text, 0, record.m_Members, maxMembers);
  if (end != kFailed && SkipSpace(text, end) == text.size()) return true;
  record.m_Members.clear();
  return false;
}

FlatBatchReader::FlatBatchReader(std::string_view batch) : m_Text(batch) {
  size_t at = Expect(m_Text, 0, '{');
  if (at == kFailed) return;
  at = SkipSpace(m_Text, at);
  if (m_Text.substr(at, kListKey.size()) != kListKey) return;
  at = Expect(m_Text, at + kListKey.size(), ':');
  if (at != kFailed) at = Expect(m_Text, at, '[');
  if (at == kFailed) return;
  const size_t first = at;
  // The whole list is checked before the first record is handed out: a batch the general reader
  // refuses gives no record at all.
  std::vector<FlatRecord::Member> members;
  at = SkipSpace(m_Text, at);
  if (at < m_Text.size() && m_Text[at] != ']') {
    while (true) {
      at = ScanRecord(m_Text, at, members);
      if (at == kFailed) return;
      at = SkipSpace(m_Text, at);
      if (at >= m_Text.size() || m_Text[at] != ',') break;
      ++at;
    }
  }
  at = Expect(m_Text, at, ']');
  if (at != kFailed) at = Expect(m_Text, at, '}');
  if (at == kFailed || SkipSpace(m_Text, at) != m_Text.size()) return;
  m_Simple = true;
  m_At = first;
}

bool FlatBatchReader::Next(FlatRecord& record) {
  if (!m_Simple) return false;
  size_t at = SkipSpace(m_Text, m_At);
  if (at >= m_Text.size() || m_Text[at] == ']') return false;
  if (!m_First) {
    if (m_Text[at] != ',') return false;
    ++at;
  }
  at = ScanRecord(m_Text, at, record.m_Members);
  if (at == kFailed) return false;
  m_First = false;
  m_At = at;
  return true;
}
