#include <gtest/gtest.h>

#include "TimeFormat.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(TimeFormat, FormatsInTheLocalTimeZone) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(getTimeFormat(0), "1970-01-01 00:00:00");
  EXPECT_EQ(getTimeFormat(1700000000), "2023-11-14 22:13:20");
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  EXPECT_EQ(getTimeFormat(0), "1970-01-01 08:00:00");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

// A scan's time texts must be exactly the per-call ones in every zone: across offset changes,
// in zones whose changes fall on half hours, in a zone counting leap seconds (where plain
// arithmetic is off), and at the ends of the range the text can show.
TEST(TimeFormat, TextsOfAScanMatchTheLocalTimeOfEachTime) {
  const char* zones[] = {"UTC",          "Europe/Berlin",       "Australia/Lord_Howe",    "America/St_Johns",
                         "Asia/Kolkata", "right/Europe/Berlin", "EST5EDT,M3.2.0,M11.1.0", "<+0545>-5:45"};
  // Berlin's and Lord Howe's changes of 2024, the leap second at the end of 2016, the epoch.
  const int64_t moments[] = {1711846800, 1729990800, 1712415600, 1728142200, 1483228800, 0};
  std::vector<int64_t> times;
  for (int64_t moment : moments) {
    for (int64_t t = moment - 2 * 86400; t <= moment + 2 * 86400; t += 97) times.push_back(t);
    times.push_back(moment - 1);
    times.push_back(moment);
  }
  // Back and forth between quarters, and the ends of what four-digit years hold.
  for (int64_t t : {int64_t{1700000000}, int64_t{-1}, int64_t{1700000000}, int64_t{-62135596800}, int64_t{253402300799},
                    int64_t{253402300800}, int64_t{1} << 41, -(int64_t{1} << 41), std::numeric_limits<int64_t>::max(),
                    std::numeric_limits<int64_t>::min()}) {
    times.push_back(t);
  }
  for (const char* zone : zones) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    LocalTimeText scan;
    std::string text;
    size_t differences = 0;
    for (int64_t t : times) {
      scan.Format(t, text);
      if (text != getTimeFormat(t) && ++differences <= 3) ADD_FAILURE() << zone << " at " << t << ": " << text;
    }
  }
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

TEST(TimeFormat, RecordTimeFromFields) {
  std::string text = "left over from an earlier record";
  WriteRecordTime(1980, 1, 2, 3, 4, 5, text);
  EXPECT_EQ(text, "1980-01-02 03:04:05");
}

}  // namespace
