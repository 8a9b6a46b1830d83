#include <gtest/gtest.h>

#include "TimeFormat.h"

#include <cstdlib>
#include <ctime>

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

TEST(TimeFormat, RecordTimeFromFields) {
  EXPECT_EQ(FormatRecordTime(1980, 1, 2, 3, 4, 5), "1980-01-02 03:04:05");
}

}  // namespace
