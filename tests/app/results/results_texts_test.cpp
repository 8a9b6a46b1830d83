// Texts of the progress strip and the disk line, and the filling of table formats.
#include "LocalizedText.h"
#include "ScanProgressTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatText, FillsTablePlaceholdersInOrder) {
  EXPECT_EQ(FormatText("%ld of %ld into %@", {int64_t{2}, int64_t{7}, std::string("/tmp/x")}), "2 of 7 into /tmp/x");
  EXPECT_EQ(FormatText("%.02f%@", {12.345, std::string("%")}), "12.35%");
  EXPECT_EQ(FormatText("100%% %lu", {int64_t{3}}), "100% 3");
  EXPECT_EQ(FormatText("%@ and %@", {std::string("one")}), "one and ");  // never reads past the arguments
}

struct Countdown {
  int32_t seconds;
  double progress;
  double maximum;
  const char* expected;
};

class RemainingTime : public testing::TestWithParam<Countdown> {};

TEST_P(RemainingTime, EstimateAndText) {
  const Countdown& c = GetParam();
  EXPECT_EQ(ScanCountdownText("%@:%@:%@", ScanRemainingSeconds(c.seconds, c.progress, c.maximum)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemainingTime,
    testing::Values(Countdown{10, 0, 0, "00:00:00"},           // no report yet
                    Countdown{10, 0, 100, "00:00:00"},         // 0 %: not finite
                    Countdown{60, 50, 100, "00:01:00"},        // half way after a minute
                    Countdown{30, 25, 100, "00:01:30"},        // 30 / 25 × 75
                    Countdown{3599, 1, 100, "98:58:21"},       // 356,301 seconds
                    Countdown{359999, 50, 100, "99:59:59"},    // 359,999 seconds
                    Countdown{360000, 50, 100, "99:99:99"},    // 100 hours or more
                    Countdown{100, 100, 100, "00:00:00"},      // done: below one second
                    Countdown{2000000000, 0.0001, 100, "00:00:00"}));  // beyond 32 bits

TEST(ScanProgress, PercentOfTheMaximumInSinglePrecision) {
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 0, 0), "Scan: 0.00%");
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 12.5, 100), "Scan: 12.50%");
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 1, 3), "Scan: 33.33%");
}

TEST(DiskCaption, FourFormsByDirectionAndKind) {
  DiskCaptionParts volume{"USB", "msdos", "1.00GB", "2.00GB", "Physical disk"};
  EXPECT_EQ(DiskCaption(volume, false), "[USB]MSDOS 1.00GB/2.00GB");
  EXPECT_EQ(DiskCaption(volume, true), "1.00GB/2.00GB MSDOS[USB]");
  DiskCaptionParts disk{"sdb", "", "", "8.00GB", "Physical disk"};
  EXPECT_EQ(DiskCaption(disk, false), "[sdb]Physical disk 8.00GB");
  EXPECT_EQ(DiskCaption(disk, true), "8.00GB Physical disk[sdb]");
}

}  // namespace
