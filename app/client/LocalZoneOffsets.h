#pragma once
// Local civil times to seconds since 1970 as mktime gives them, for the many write times of one
// import or batch, without mktime's look at the zone for every time. Per local day met, the
// zone's offset is asked for every few hours from 26 hours before the day to 26 hours after it
// (no zone's offset reaches 26 hours, so every reading of a time of the day lies in there); when
// it is one and the same, each time of the day has that one reading, found by arithmetic. A day
// near a zone change (or in a zone that counts leap seconds) is left to mktime, whose choice in a
// repeated hour depends on its earlier calls. The days are kept per thread and dropped when $TZ
// changes and once a second, so a changed zone takes effect as it does for mktime.

#include <cstdint>
#include <optional>

namespace client_text {

struct LocalTimeFields {
  int year;                              // 0 to 9999
  int month, day, hour, minute, second;  // a date that exists, a time of 00:00:00 to 23:59:59
};

// nullopt when the time does not exist in the zone the way mktime sees it (a skipped day).
std::optional<int64_t> LocalTimeSeconds(const LocalTimeFields& fields);

}  // namespace client_text
