/*
 * Turns seconds since 1970 into local time text, with a slow path through localtime_r and snprintf
 * and a fast one for long runs of times. The fast path adds a cached zone offset, derives the date
 * by plain arithmetic and writes digits in pairs. It is used only for a quarter hour whose two
 * ends agree with localtime_r; other times fall back to getTimeFormat.
 */
#include "TimeFormat.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int64_t kQuarter = 900;
constexpr int64_t kDay = 86400;
// Far enough from the limits of int64_t that no sum below overflows; far past year 9999.
constexpr int64_t kPlainLimit = int64_t{1} << 40;

struct Fields {
  int64_t year;
  int month, day, hour, minute, second;
  bool operator==(const Fields&) const = default;
};

// Rounds down where plain division rounds toward zero, so second -1 belongs to day -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Proleptic Gregorian fields of seconds since 1970 with no zone.
Fields CivilFields(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kDay);
  const int64_t inDay = seconds - days * kDay;
  // Counts days from 0000-03-01, so a leap day ends its year; 146097 days make one 400-year era.
  // Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10: 1970-01-01.
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Years here start in March, so January and February belong to the next calendar year.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year,
          month,
          day,
          static_cast<int>(inDay / 3600),
          static_cast<int>(inDay / 60 % 60),
          static_cast<int>(inDay % 60)};
}

bool LocalFields(int64_t seconds, Fields& fields, int64_t& offset) {
  const auto t = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return false;
  fields = {int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  // Seconds east of UTC, so adding them to UTC seconds gives local ones.
  offset = local.tm_gmtoff;
  return true;
}

// "00" to "99": two digits are copied where dividing for each would cost more than the rest of
// a found file's record.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The last two digits of `value` at `at`.
void WritePair(char* at, int value) {
  // The remainder keeps the index inside the table and lets a caller pass a whole year: 2024
  // writes "24".
  const unsigned pair = static_cast<unsigned>(value) % 100;
  at[0] = kDigitPairs[2 * pair];
  at[1] = kDigitPairs[2 * pair + 1];
}

}  // namespace

void WriteRecordDate(char* text, int year, int month, int day) {
  WritePair(text, year / 100);
  WritePair(text + 2, year);
  text[4] = '-';
  WritePair(text + 5, month);
  text[7] = '-';
  WritePair(text + 8, day);
  text[10] = ' ';
}

void WriteRecordClock(char* text, int hour, int minute, int second) {
  WritePair(text, hour);
  text[2] = ':';
  WritePair(text + 3, minute);
  text[5] = ':';
  WritePair(text + 6, second);
}

void WriteRecordTime(int year, int month, int day, int hour, int minute, int second, std::string& out) {
  out.resize(kRecordTimeLength);
  WriteRecordDate(out.data(), year, month, day);
  WriteRecordClock(out.data() + 11, hour, minute, second);
}

std::string getTimeFormat(int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

bool LocalTimeText::OffsetHolds(int64_t quarterStart) {
  Fields first{}, last{};
  int64_t offset = 0, lastOffset = 0;
  if (!LocalFields(quarterStart, first, offset) || !LocalFields(quarterStart + kQuarter - 1, last, lastOffset)) {
    return false;
  }
  // m_Offset is stored only after every check has passed.
  if (offset != lastOffset || offset <= -kDay || offset >= kDay) return false;
  // The pair writer has room for four year digits and no sign.
  if (first.year < 0 || last.year > 9999) return false;
  if (CivilFields(quarterStart + offset) != first || CivilFields(quarterStart + kQuarter - 1 + offset) != last) {
    return false;
  }
  m_Offset = offset;
  return true;
}

void LocalTimeText::Format(int64_t seconds, std::string& out) {
  if (seconds > -kPlainLimit && seconds < kPlainLimit) {
    const int64_t quarter = FloorDiv(seconds, kQuarter);
    if (quarter != m_Quarter) {
      m_Quarter = quarter;
      // A refusal is remembered too, so later times of that quarter go straight to getTimeFormat
      // without asking again.
      m_Plain = OffsetHolds(quarter * kQuarter);
    }
    if (m_Plain) {
      // Files of one day share the date: only the clock is written again.
      const int64_t local = seconds + m_Offset;
      // The day is counted in local time, so the kept date stays right when the offset changes.
      // With offset 3600, second -1 becomes local 3599: day 0, 00:59:59.
      const int64_t day = FloorDiv(local, kDay);
      if (day != m_Day) {
        const Fields fields = CivilFields(local);
        WriteRecordDate(m_Date, static_cast<int>(fields.year), fields.month, fields.day);
        m_Day = day;
      }
      // Written in place: a copy of a text just written byte by byte would wait for the bytes.
      out.resize(kRecordTimeLength);
      char* text = out.data();
      std::memcpy(text, m_Date, sizeof m_Date);
      const int64_t inDay = local - day * kDay;
      WriteRecordClock(text + sizeof m_Date, static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                       static_cast<int>(inDay % 60));
      return;
    }
  }
  // Reached for times beyond the limit and for quarters that failed the check.
  out = getTimeFormat(seconds);
}
