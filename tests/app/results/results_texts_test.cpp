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
  bool diskSilent = false;
};

class RemainingTime : public testing::TestWithParam<Countdown> {};

TEST_P(RemainingTime, EstimateAndText) {
  const Countdown& c = GetParam();
  EXPECT_EQ(ScanCountdownText("%@:%@:%@", ScanRemainingSeconds(c.seconds, c.progress, c.maximum, c.diskSilent)),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemainingTime,
    testing::Values(Countdown{10, 0, 0, "--:--:--"},           // no report yet
                    Countdown{10, 0, 100, "--:--:--"},         // 0 %: not finite
                    Countdown{0, 1.5, 100, "--:--:--"},        // 1.5 % before the first second: no rate
                    Countdown{60, 50, 100, "00:01:00"},        // half way after a minute
                    Countdown{60, 50, 100, "--:--:--", true},  // the same while the disk does not answer
                    Countdown{30, 25, 100, "00:01:30"},        // 30 / 25 × 75
                    Countdown{3599, 1, 100, "98:58:21"},       // 356,301 seconds
                    Countdown{359999, 50, 100, "99:59:59"},    // 359,999 seconds
                    Countdown{360000, 50, 100, "99:99:99"},    // 100 hours or more
                    Countdown{100, 100, 100, "00:00:00"},      // done: below one second
                    Countdown{2000000000, 0.0001, 100, "--:--:--"}));  // beyond 32 bits

TEST(ScanProgress, PercentOfTheMaximumInSinglePrecision) {
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 0, 0), "Scan: 0.00%");
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 12.5, 100), "Scan: 12.50%");
  EXPECT_EQ(ScanProgressText("Scan: %.02f%@", 1, 3), "Scan: 33.33%");
}

TEST(DiskCaption, VolumeAndWholeDiskForms) {
  DiskCaptionParts volume{"USB", "msdos", "1.00GB", "2.00GB", "Physical disk"};
  EXPECT_EQ(DiskCaption(volume), "[USB]MSDOS 1.00GB/2.00GB");
  DiskCaptionParts disk{"sdb", "", "", "8.00GB", "Physical disk"};
  EXPECT_EQ(DiskCaption(disk), "[sdb]Physical disk 8.00GB");
}

}  // namespace

// ---- the picture checks of previews and thumbnails

#include "QtPreviewImageCodec.h"

#include <QBuffer>
#include <QImage>

#include <fstream>
#include <iterator>

namespace {

TEST(PreviewImageCodec, TellsPicturesAndReencodesThemAsJpeg) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  const PreviewBytes picture(png.begin(), png.end());
  const PreviewBytes junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  const PreviewImageCodec codec = QtPreviewImageCodec();
  EXPECT_TRUE(codec.isImage(picture));
  EXPECT_FALSE(codec.isImage(junk));
  EXPECT_FALSE(codec.isImage({}));
  const std::optional<PreviewBytes> jpeg = codec.compress(picture, 100000);
  ASSERT_TRUE(jpeg);
  ASSERT_GE(jpeg->size(), 2u);
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8);
  EXPECT_TRUE(codec.isImage(*jpeg));
  EXPECT_FALSE(codec.compress(junk, 100000));
}

// A PDF passes the picture check, so its data reach the picture window that draws its first page;
// thumbnails are re-encoded from bitmaps only.
TEST(PreviewImageCodec, APdfPassesToThePictureWindow) {
  const std::string header = "%PDF-1.7\n";
  const PreviewBytes pdf(header.begin(), header.end());
  const PreviewImageCodec codec = QtPreviewImageCodec();
  EXPECT_TRUE(codec.isImage(pdf));
  EXPECT_FALSE(codec.isImage(PreviewBytes{'%', 'P', 'D', 'F'}));
  EXPECT_FALSE(codec.compress(pdf, 100000));
}

}  // namespace
