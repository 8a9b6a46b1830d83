#pragma once
// Pieces shared by the two found-file record types: JSON string escaping and
// the lenient reading of their string-valued members.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <json/value.h>

namespace record_text {

// Appends `text` with the escapes a JSON string needs (RFC 8259): quotation
// mark, reverse solidus and U+0000..U+001F; everything else as it is.
void AppendEscaped(std::string& out, std::string_view text);

// Appends `"key":"value"` with the value escaped, preceded by ", " unless
// it is the first member.
void AppendStringMember(std::string& out, std::string_view key, std::string_view value, bool first = false);

// Decimal number as the records read it: leading white space, one optional
// sign, digits up to the first other character; no digits give 0; values out
// of range give the nearest limit.
int64_t ParseInt64(std::string_view text);
int32_t ParseInt32(std::string_view text);

// Truth value of a text: after white space, an optional sign and leading
// zeros it begins with 1-9, Y, y, T or t.
bool ParseTruth(std::string_view text);

// The members of one record, however its text was read.
class RecordMembers {
 public:
  virtual ~RecordMembers() = default;
  // The member's text when the record holds a string there; a value of any other JSON type
  // counts as missing.
  virtual std::optional<std::string> StringMember(std::string_view key) const = 0;

  // The member's text only when it has at least one character.
  std::optional<std::string> NonEmptyStringMember(std::string_view key) const;
};

// The members of a parsed record; a value that is no object has none.
class JsonMembers final : public RecordMembers {
 public:
  explicit JsonMembers(const Json::Value& dictionary) : m_Dictionary(dictionary) {}
  std::optional<std::string> StringMember(std::string_view key) const override;

 private:
  const Json::Value& m_Dictionary;
};

// Parses a record text; anything that is not a JSON object gives a null value.
Json::Value ParseObject(std::string_view text);

}  // namespace record_text
