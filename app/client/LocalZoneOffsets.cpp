#include "LocalZoneOffsets.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace client_text {
namespace {

constexpr int64_t kDay = 86400;
// Zone offsets lie within (-25 h, 26 h) (tzfile(5)); POSIX TZ texts stay within 25 h.
constexpr int64_t kOffsetBound = 26 * 3600;
// Zones do not change twice within this, so equal offsets this far apart have none between.
constexpr int64_t kProbeStep = 4 * 3600;
// Days kept, in a table of fixed size indexed by the day (22 years of days without a clash);
// a day that meets another's place takes it over.
constexpr size_t kKeptDays = size_t{1} << 13;
constexpr auto kZoneReadAgain = std::chrono::seconds(1);
// The table's mark for a day left to mktime.
constexpr int64_t kAskMktime = INT64_MIN;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysSince1970(int64_t year, int month, int day) {
  const int64_t marchYear = month <= 2 ? year - 1 : year;
  const int64_t era = (marchYear >= 0 ? marchYear : marchYear - 399) / 400;
  const int64_t yearOfEra = marchYear - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int64_t CivilSeconds(int64_t year, int month, int day, int hour, int minute, int second) {
  return DaysSince1970(year, month, day) * kDay + hour * 3600 + minute * 60 + second;
}

// How far the local reading of the moment is ahead of UTC, by the fields localtime_r gives.
std::optional<int64_t> ReadingOffset(int64_t moment) {
  const auto time = static_cast<time_t>(moment);
  struct tm parts {};
  if (localtime_r(&time, &parts) == nullptr) return std::nullopt;
  return CivilSeconds(int64_t{parts.tm_year} + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                      parts.tm_sec) -
         moment;
}

// The one offset of every moment whose reading can fall on the local day, or kAskMktime.
int64_t DayOffset(int64_t day) {
  const int64_t first = day * kDay - kOffsetBound;
  const int64_t last = (day + 1) * kDay + kOffsetBound;
  const std::optional<int64_t> offset = ReadingOffset(first);
  if (!offset || *offset <= -kOffsetBound || *offset >= kOffsetBound) return kAskMktime;
  for (int64_t moment = first + kProbeStep;; moment += kProbeStep) {
    if (moment > last) moment = last;
    if (ReadingOffset(moment) != offset) return kAskMktime;
    if (moment == last) return *offset;
  }
}

std::optional<int64_t> MktimeSeconds(const LocalTimeFields& fields) {
  struct tm parts {};
  parts.tm_year = fields.year - 1900;
  parts.tm_mon = fields.month - 1;
  parts.tm_mday = fields.day;
  parts.tm_hour = fields.hour;
  parts.tm_min = fields.minute;
  parts.tm_sec = fields.second;
  parts.tm_isdst = -1;
  const time_t made = mktime(&parts);
  // mktime moves a time the zone skips on, past the day's end where it skipped a whole day.
  if (parts.tm_mday != fields.day || parts.tm_mon != fields.month - 1) return std::nullopt;
  return static_cast<int64_t>(made);
}

class DayOffsets {
 public:
  // Drops the days when the zone may have changed, and has the C library read it again.
  void Refresh() {
    const char* zone = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    const bool sameZone = zone == nullptr ? !m_Zone : m_Zone && *m_Zone == zone;
    if (m_Read && sameZone && now - m_ReadAt < kZoneReadAgain) return;
    tzset();
    m_Zone = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
    m_ReadAt = now;
    m_Read = true;
    m_Days.assign(kKeptDays, Kept{});
  }

  int64_t Of(int64_t day) {
    Kept& kept = m_Days[static_cast<size_t>(day) & (kKeptDays - 1)];
    if (kept.day != day) kept = {day, DayOffset(day)};
    return kept.offset;
  }

 private:
  bool m_Read = false;
  std::optional<std::string> m_Zone;
  std::chrono::steady_clock::time_point m_ReadAt{};
  struct Kept {
    int64_t day = INT64_MIN;  // none
    int64_t offset = 0;
  };
  std::vector<Kept> m_Days;
};

}  // namespace

std::optional<int64_t> LocalTimeSeconds(const LocalTimeFields& fields) {
  thread_local DayOffsets offsets;
  offsets.Refresh();
  const int64_t local = CivilSeconds(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second);
  const int64_t offset = offsets.Of(DaysSince1970(fields.year, fields.month, fields.day));
  if (offset == kAskMktime) return MktimeSeconds(fields);
  return local - offset;
}

}  // namespace client_text
