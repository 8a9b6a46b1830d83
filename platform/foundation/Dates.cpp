/*
 * Formats moments by a pattern without using the locale. The public functions go through
 * FormatParts, which breaks the time down as local or UTC, and then Format, which walks the
 * pattern in runs of equal characters. Millisecond input is first split into whole seconds and a
 * fraction.
 */
#include "Dates.h"

#include <chrono>
#include <cstdio>

namespace foundation {

namespace {

void AppendNumber(std::string& text, long value, int width) {
  char digits[32];
  // The width is a minimum filled with zeros: 5 at width 2 gives "05", while a longer number is
  // not cut.
  const int length = std::snprintf(digits, sizeof digits, "%0*ld", width, value);
  if (length > 0) text.append(digits, static_cast<size_t>(length));
}

std::string Format(const std::tm& parts, int milliseconds, const std::string& pattern) {
  std::string text;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      // An opening quote with no partner copies the rest of the pattern.
      const size_t close = pattern.find('\'', i + 1);
      if (close == i + 1) {
        text += '\'';
      } else {
        text.append(pattern, i + 1, (close == std::string::npos ? pattern.size() : close) - i - 1);
      }
      i = close == std::string::npos ? pattern.size() : close + 1;
      continue;
    }
    // The length of the run sets the width, so "MM" gives "03" and "M" gives "3" for March.
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    const int width = static_cast<int>(run);
    switch (c) {
      case 'y':
        // Only a run of exactly two shortens the year: 2024 gives "24" for "yy" but "2024" for
        // "y".
        if (run == 2) {
          AppendNumber(text, (parts.tm_year + 1900L) % 100, 2);
        } else {
          AppendNumber(text, parts.tm_year + 1900L, width);
        }
        break;
      case 'M': AppendNumber(text, parts.tm_mon + 1, width); break;
      case 'd': AppendNumber(text, parts.tm_mday, width); break;
      case 'H': AppendNumber(text, parts.tm_hour, width); break;
      case 'm': AppendNumber(text, parts.tm_min, width); break;
      case 's': AppendNumber(text, parts.tm_sec, width); break;
      case 'S': {
        // Fractions: the leading digits of the milliseconds.
        std::string fraction;
        AppendNumber(fraction, milliseconds, 3);
        // Cuts or pads on the right: 45 ms is "045", so "S" gives "0", "SS" gives "04" and "SSSS"
        // gives "0450".
        fraction.resize(run, '0');
        text += fraction;
        break;
      }
      default: text.append(run, c); break;
    }
    i += run;
  }
  return text;
}

std::string FormatParts(time_t seconds, int milliseconds, const std::string& pattern, bool local) {
  std::tm parts{};
  const bool ok = local ? localtime_r(&seconds, &parts) != nullptr : gmtime_r(&seconds, &parts) != nullptr;
  // A time that cannot be broken down gives an empty string.
  return ok ? Format(parts, milliseconds, pattern) : std::string();
}

std::string FormatMilliseconds(int64_t milliseconds, const std::string& pattern, bool local) {
  // Floor division, so moments before 1970 keep a positive fraction.
  int64_t seconds = milliseconds / 1000;
  int64_t fraction = milliseconds % 1000;
  // For -1 ms the division gives 0 seconds and -1, which becomes 999 ms of second -1.
  if (fraction < 0) {
    fraction += 1000;
    seconds -= 1;
  }
  return FormatParts(static_cast<time_t>(seconds), static_cast<int>(fraction), pattern, local);
}

}  // namespace

std::string FormatLocalTime(time_t seconds, const std::string& pattern) { return FormatParts(seconds, 0, pattern, true); }
std::string FormatUtcTime(time_t seconds, const std::string& pattern) { return FormatParts(seconds, 0, pattern, false); }

std::string FormatLocalTimeMilliseconds(int64_t milliseconds, const std::string& pattern) {
  return FormatMilliseconds(milliseconds, pattern, true);
}

std::string FormatUtcTimeMilliseconds(int64_t milliseconds, const std::string& pattern) {
  return FormatMilliseconds(milliseconds, pattern, false);
}

int64_t NowMilliseconds() {
  // Taken from the system clock, so it can jump when the clock is set; not suited to measuring
  // durations.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace foundation
