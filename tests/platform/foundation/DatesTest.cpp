/*
 * Checks date formatting against one fixed instant, so the expected strings are constants. Zone
 * cases share a fixture that sets TZ around each run, while the plain tests cover UTC,
 * milliseconds, the locale and the clock.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <optional>

#include "Dates.h"
#include "ScopedEnvironment.h"

using namespace foundation;

namespace {

// 2023-11-14 22:13:20 UTC.
constexpr time_t kFixed = 1700000000;

struct LocalCase {
  const char* name;
  const char* tz;
  std::string pattern;
  std::string expected;
};

class LocalTimeTest : public testing::TestWithParam<LocalCase> {
 protected:
  void SetUp() override {
    m_Env.emplace();
    m_Env->set("TZ", GetParam().tz);
    tzset();
  }
  void TearDown() override {
    // Must come before tzset, which then reads the TZ left once the override object is gone.
    m_Env.reset();
    tzset();
  }
  std::optional<ScopedEnvironment> m_Env;
};

TEST_P(LocalTimeTest, FormatsInTheZone) {
  EXPECT_EQ(FormatLocalTime(kFixed, GetParam().pattern), GetParam().expected);
}

// POSIX zone offsets count westward: CST-8 is eight hours ahead of UTC, so 22:13 becomes 06:13 the
// next day. EST5EDT is five behind, as daylight time ended on November's first Sunday (M11.1.0),
// giving 17:13.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalTimeTest,
    testing::Values(LocalCase{"Utc", "UTC0", "yyyy-MM-dd HH:mm:ss", "2023-11-14 22:13:20"},
                    LocalCase{"EastCrossesMidnight", "CST-8", "yyyy-MM-dd HH:mm:ss", "2023-11-15 06:13:20"},
                    LocalCase{"FileNamePattern", "CST-8", "yyyy-MM-dd-HH-mm-ss", "2023-11-15-06-13-20"},
                    LocalCase{"West", "EST5EDT,M3.2.0,M11.1.0", "yyyy-MM-dd HH:mm", "2023-11-14 17:13"},
                    LocalCase{"ShortYearAndQuotes", "UTC0", "yy'T'HH 'o''clock' ''", "23T22 o'clock '"},
                    LocalCase{"UnclosedQuoteRunsToTheEnd", "UTC0", "HH 'mm", "22 mm"},
                    LocalCase{"OtherCharactersStay", "UTC0", "[dd/MM] x", "[14/11] x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dates, MillisecondsAndUtc) {
  EXPECT_EQ(FormatUtcTime(kFixed, "yyyy-MM-dd HH:mm:ss"), "2023-11-14 22:13:20");
  EXPECT_EQ(FormatUtcTimeMilliseconds(int64_t{kFixed} * 1000 + 7, "HH:mm:ss.SSS"), "22:13:20.007");
  // Needs rounding down: -1 ms is second -1 plus 999 ms, not second 0 minus 1.
  EXPECT_EQ(FormatUtcTimeMilliseconds(-1, "yyyy-MM-dd HH:mm:ss.SSS"), "1969-12-31 23:59:59.999");
  EXPECT_EQ(FormatUtcTimeMilliseconds(123, "ss.S"), "00.1");
}

TEST(Dates, LeavesTheProcessLocaleAlone) {
  // Copied because a later setlocale call may overwrite the returned buffer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  FormatLocalTime(kFixed, "yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST(Dates, NowMillisecondsFollowsTheClock) {
  // Between two readings of the system's clock, however long the reading takes.
  const int64_t before = std::time(nullptr);
  const int64_t now = NowMilliseconds() / 1000;
  const int64_t after = std::time(nullptr);
  EXPECT_GE(now, before);
  // One second of slack, since std::time may read a coarser clock that lags slightly.
  EXPECT_LE(now, after + 1);
}

}  // namespace
