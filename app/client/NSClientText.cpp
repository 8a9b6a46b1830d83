/*
 * Parses strict local date-time text and takes the extension off a name. The parser moves one
 * index through the text; each helper advances it only past what it accepted, and the caller's
 * result is written once the whole text and the calendar check have passed.
 */
#include "NSClientText.h"

#include "LocalZoneOffsets.h"
#include "NSStringMyExtensions.h"

namespace client_text {
namespace {

// Reads 1..maxDigits decimal digits at `at`.
bool ReadNumber(std::string_view text, size_t& at, size_t maxDigits, int& value) {
  size_t start = at;
  value = 0;
  // A fifth year digit is left for the next Expect to reject, while fewer digits are accepted:
  // "2024-3-5 7:05:09" parses too.
  while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  return at > start;
}

// The pattern does not accept an impossible day (30 February) that mktime would move on.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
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
  // The month range is tested before DaysInMonth, which indexes its table with month - 1. 29
  // February passes for 2000 but not for 1900.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
    return false;
  const std::optional<int64_t> seconds = LocalTimeSeconds({year, month, day, hour, minute, second});
  if (!seconds) return false;
  secondsSince1970 = *seconds;
  return true;
}

}  // namespace client_text
