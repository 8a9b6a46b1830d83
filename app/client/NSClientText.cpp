#include "NSClientText.h"

#include "NSStringMyExtensions.h"

#include <ctime>

namespace client_text {
namespace {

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

std::string LowerExtension(std::string_view name) {
  if (name.find('.') == std::string_view::npos) return {};
  return MyExtensions::Suffix(name).substr(1);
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
