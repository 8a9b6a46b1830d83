/*
 * Turns loosely typed server answers into plain values. ParseJsonFragment yields a JSON value, and
 * the other functions convert its members, falling back to 0, false or an empty text instead of
 * failing. Texts that should be numbers go through LeadingInteger.
 */
#include "ReplyValues.h"

#include <cctype>
#include <cstring>
#include <memory>

#include <QLocale>

#include <json/reader.h>

int64_t LeadingInteger(const QByteArray& text) {
  qsizetype i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Stops before the next digit could overflow; the digits read so far stand and the rest are
    // dropped.
    if (value > (INT64_MAX - 9) / 10) break;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::optional<Json::Value> ParseJsonFragment(const QByteArray& text) {
  Json::CharReaderBuilder builder;
  // Lets a bare 5 pass as a whole answer, while failIfExtra refuses one followed by other text,
  // such as "{} x".
  builder["strictRoot"] = false;
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (text.isEmpty() || !reader->parse(text.constData(), text.constData() + text.size(), &value, &errors)) {
    return std::nullopt;
  }
  return value;
}

int64_t IntegerValue(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  // jsoncpp counts 3.0 as integral too. An unsigned number beyond the signed range is capped at
  // INT64_MAX.
  if (value.isIntegral()) return value.isUInt64() && !value.isInt64() ? INT64_MAX : value.asInt64();
  if (value.isDouble()) {
    const double number = value.asDouble();
    // Written as a negated range so that NaN, which fails both comparisons, also ends at 0 and
    // never reaches the cast.
    if (!(number > -9.2e18 && number < 9.2e18)) return 0;
    return static_cast<int64_t>(number);
  }
  if (value.isString()) return LeadingInteger(QByteArray::fromStdString(value.asString()));
  return 0;
}

bool BoolValue(const Json::Value& value) {
  if (value.isString()) {
    const std::string text = value.asString();
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && std::strchr("YyTt", text[i]) != nullptr) return true;
    return LeadingInteger(QByteArray::fromStdString(text.substr(i))) != 0;
  }
  // Tested before IntegerValue, which would truncate 0.5 to 0 and make it false.
  if (value.isDouble()) return value.asDouble() != 0;
  return IntegerValue(value) != 0;
}

std::string TextValue(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isIntegral()) return value.isInt64() ? std::to_string(value.asInt64()) : std::to_string(value.asUInt64());
  if (value.isDouble()) {
    return QByteArray::number(value.asDouble(), 'g', QLocale::FloatingPointShortest).toStdString();
  }
  return std::string();
}
