/*
 * Writes and reads the string members of a JSON record. On the way out AppendStringMember adds one
 * member at a time and leaves the value to AppendEscaped; on the way back ParseObject yields a
 * document in which JsonMembers looks members up. Numbers and truth values are read from text by
 * ParseInt64, ParseInt32 and ParseTruth, which give a fallback value instead of reporting an
 * error.
 */
#include "RecordText.h"

#include <json/reader.h>

#include <limits>
#include <memory>

namespace record_text {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t SkipSpace(std::string_view text, size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Runs that need no escape (nearly every name and path) are copied whole.
  size_t plain = 0;
  // `plain` is the start of the run not yet copied. For a"b, the quote at index 1 copies a and
  // moves `plain` to 2; the append after the loop copies b.
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so bytes from 0x80 up in UTF-8 text are not taken for control characters.
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u != '"' && u != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (text[i]) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

// The key is written unescaped, so it must hold nothing that needs escaping.
void AppendStringMember(std::string& out, std::string_view key, std::string_view value, bool first) {
  if (!first) out += ", ";
  out += '"';
  out += key;
  out += "\":\"";
  AppendEscaped(out, value);
  out += '"';
}

int64_t ParseInt64(std::string_view text) {
  size_t i = SkipSpace(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so that the smallest value fits.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (saturated) continue;
    // Tests whether value * 10 - digit would fall below the minimum. At -922337203685477580 a
    // digit 8 still fits exactly, while 9 saturates.
    if (value < (kMin + digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (saturated) return negative ? kMin : kMax;
  if (negative) return value;
  // The minimum has no positive counterpart, so it is capped; negating it would overflow.
  return value == kMin ? kMax : -value;
}

int32_t ParseInt32(std::string_view text) {
  const int64_t value = ParseInt64(text);
  // Clamped rather than cut to 32 bits: 5000000000 gives 2147483647.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool ParseTruth(std::string_view text) {
  size_t i = SkipSpace(text, 0);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  // So 007 and -3 are true, while 0 and an empty text are false.
  return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

std::optional<std::string> RecordMembers::NonEmptyStringMember(std::string_view key) const {
  auto value = StringMember(key);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> JsonMembers::StringMember(std::string_view key) const {
  // JsonCpp's find accepts only an object or null, so other values are turned away first.
  if (!m_Dictionary.isObject()) return std::nullopt;
  const Json::Value* value = m_Dictionary.find(key.data(), key.data() + key.size());
  // asString would also turn a number into text, hence the test of the type.
  if (value == nullptr || !value->isString()) return std::nullopt;
  return value->asString();
}

Json::Value ParseObject(std::string_view text) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Must follow strictMode, which sets it to true; of repeated keys JsonCpp then keeps the last.
  builder.settings_["rejectDupKeys"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // The reader throws rather than nest deeper than its stack limit: such a text is no record.
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
      return Json::Value();
    }
  } catch (const Json::Exception&) {
    return Json::Value();
  }
  return root;
}

}  // namespace record_text
