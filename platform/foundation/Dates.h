#pragma once

// Date texts in the date-formatter patterns the product uses, without touching the process
// locale: yyyy (yy), MM, dd, HH, mm, ss, SSS; text in single quotes is copied as it stands
// ('' is a quote); any other character is copied too.

#include <cstdint>
#include <ctime>
#include <string>

namespace foundation {

// In the local time zone (localtime_r; the zone is the one the process read at start or at
// its last tzset()). "" when the time cannot be broken down.
std::string FormatLocalTime(time_t seconds, const std::string& pattern);
std::string FormatUtcTime(time_t seconds, const std::string& pattern);
// The same for a moment in milliseconds since 1970, for patterns with SSS.
std::string FormatLocalTimeMilliseconds(int64_t milliseconds, const std::string& pattern);
std::string FormatUtcTimeMilliseconds(int64_t milliseconds, const std::string& pattern);

// Milliseconds since 1970-01-01 UTC.
int64_t NowMilliseconds();

}  // namespace foundation
