#include "NSClientText.h"

#include "NSFileTypeGroups.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace client_text {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Reads 1..maxDigits decimal digits at `at`.
bool ReadNumber(std::string_view text, size_t& at, size_t maxDigits, int& value) {
  size_t start = at;
  value = 0;
  while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  return at > start;
}

bool Expect(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::string Suffix(std::string_view name) {
  size_t dot = name.rfind('.');
  return Lower(dot == std::string_view::npos ? name : name.substr(dot));
}

std::string LowerExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : Lower(name.substr(dot + 1));
}

const char* VerifyFileType(std::string_view name) {
  std::optional<int> group = file_type_groups::GroupOfSuffix(Suffix(name));
  return file_type_groups::kCategoryKeys[group.value_or(file_type_groups::kOtherGroup)];
}

std::string CreateFileName(std::string_view tail, uint64_t number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "F%.9llu", static_cast<unsigned long long>(number));
  return std::string(digits) + std::string(tail);
}

std::string TimeYYYYMMDDTimeInterval(double milliseconds) {
  double seconds = std::trunc(milliseconds / 1000.0);
  // Beyond what time_t and a broken-down year hold there is no day to name.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return {};
  time_t whole = static_cast<time_t>(seconds);
  struct tm parts{};
  if (!localtime_r(&whole, &parts)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(parts.tm_year) + 1900,
                parts.tm_mon + 1, parts.tm_mday);
  return text;
}

bool ParseLocalDateTime(std::string_view text, int64_t& secondsSince1970) {
  size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text, at, 4, year) || !Expect(text, at, '-') || !ReadNumber(text, at, 2, month) ||
      !Expect(text, at, '-') || !ReadNumber(text, at, 2, day) || !Expect(text, at, ' ') ||
      !ReadNumber(text, at, 2, hour) || !Expect(text, at, ':') || !ReadNumber(text, at, 2, minute) ||
      !Expect(text, at, ':') || !ReadNumber(text, at, 2, second) || at != text.size())
    return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  struct tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  time_t made = mktime(&parts);
  // mktime moves an impossible day (30 February) on; the pattern does not accept it.
  if (parts.tm_mday != day || parts.tm_mon != month - 1) return false;
  secondsSince1970 = static_cast<int64_t>(made);
  return true;
}

}  // namespace client_text
