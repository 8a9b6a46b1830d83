// Record write times read as local time: the same seconds as mktime in zones with summer time,
// half-hour changes, a skipped day, a POSIX rule and none, across every change of two years and
// at the edges of the years a record can hold; texts that are no time are refused.
#include "NSClientText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr const char* kZones[] = {"Europe/Berlin", "America/New_York",       "Australia/Lord_Howe",
                                  "Pacific/Apia",  "EST5EDT,M3.2.0,M11.1.0", "UTC"};

class LocalDateTime : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) m_Saved = zone;
  }
  void TearDown() override {
    if (m_Saved)
      ::setenv("TZ", m_Saved->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  static void UseZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> m_Saved;
};

// What reading a write time gave when every time went through mktime.
std::optional<int64_t> ByMktime(const std::string& text) {
  struct tm parts {};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec) != 6)
    return std::nullopt;
  const int day = parts.tm_mday, month = parts.tm_mon - 1;
  parts.tm_year -= 1900;
  parts.tm_mon = month;
  parts.tm_isdst = -1;
  const time_t made = mktime(&parts);
  if (parts.tm_mday != day || parts.tm_mon != month) return std::nullopt;
  return static_cast<int64_t>(made);
}

std::optional<int64_t> Parsed(const std::string& text) {
  int64_t seconds = 0;
  if (!client_text::ParseLocalDateTime(text, seconds)) return std::nullopt;
  return seconds;
}

std::string Text(int64_t utcSeconds) {
  const auto time = static_cast<time_t>(utcSeconds);
  struct tm parts {};
  gmtime_r(&time, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

TEST_F(LocalDateTime, GivesWhatMktimeGivesAroundZoneChangesAndAtTheEdges) {
  const char* const times[] = {
      "2021-03-28 01:59:59", "2021-03-28 02:00:00", "2021-03-28 02:30:00", "2021-03-28 03:00:00",  // Berlin skips
      "2021-10-31 01:59:59", "2021-10-31 02:00:00", "2021-10-31 02:30:00", "2021-10-31 03:00:00",  // and repeats
      "2021-03-14 02:30:00", "2021-11-07 01:30:00", "2021-11-07 00:59:59",                         // New York
      "2021-04-04 01:45:00", "2021-10-03 02:15:00",                         // Lord Howe's half hour
      "2011-12-29 23:59:59", "2011-12-30 12:00:00", "2011-12-31 00:00:00",  // Apia skips a day
      "1916-04-30 23:30:00", "1945-05-24 02:30:00", "1970-01-01 00:00:00", "1969-12-31 23:59:59",
      "1900-01-01 00:00:00", "0000-01-01 00:00:00", "0400-02-29 12:00:00", "2024-02-29 23:59:59",
      "2099-07-01 12:00:00", "9999-12-31 23:59:59", "0001-03-01 00:00:00"};
  for (const char* zone : kZones) {
    UseZone(zone);
    for (const char* text : times) EXPECT_EQ(Parsed(text), ByMktime(text)) << zone << " " << text;
  }
}

TEST_F(LocalDateTime, GivesWhatMktimeGivesThroughTwoYears) {
  // An odd step meets every hour and minute of every change, in every zone.
  constexpr int64_t kFrom = 1577836800;  // 2020-01-01
  constexpr int64_t kStep = 17 * 60 + 13;
  for (const char* zone : kZones) {
    UseZone(zone);
    for (int64_t at = kFrom; at < kFrom + 2 * 366 * 86400; at += kStep) {
      const std::string text = Text(at);
      ASSERT_EQ(Parsed(text), ByMktime(text)) << zone << " " << text;
    }
  }
}

TEST_F(LocalDateTime, RefusesTextsThatAreNoTime) {
  UseZone("Europe/Berlin");
  for (const char* text :
       {"", "2021-02-29 00:00:00", "2100-02-29 00:00:00", "2024-02-30 10:00:00", "2021-04-31 10:00:00",
        "2021-13-01 00:00:00", "2021-00-10 00:00:00", "2021-01-00 00:00:00", "2021-01-01 24:00:00",
        "2021-01-01 23:60:00", "2021-01-01 23:59:60", "2021-01-01 23:59:59x", "2021-01-01", "20210-01-01 00:00:00",
        "2021/01/01 00:00:00", "2021-01-01T00:00:00", "-021-01-01 00:00:00"})
    EXPECT_EQ(Parsed(text), std::nullopt) << text;
}

}  // namespace
