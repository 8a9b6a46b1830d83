#pragma once

// How the online services read their servers' answers.

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

// The text's leading integer: white space skipped, an optional sign, then digits; 0 without any.
int64_t LeadingInteger(const QByteArray& text);
// The answer parsed as JSON of any kind (a bare number or text included); nullopt when it is none.
std::optional<Json::Value> ParseJsonFragment(const QByteArray& text);
// The integer value of a member: a number truncated, a text's leading integer, a boolean 0 or 1.
int64_t IntegerValue(const Json::Value& value);
// The truth of a member: a number or boolean not zero, a text starting with a non-zero digit or
// with Y or T in either case.
bool BoolValue(const Json::Value& value);
// A member as text: a text as it is, a number in its shortest form, anything else "".
std::string TextValue(const Json::Value& value);
