/*
 * Checks the text helpers against tables and exact strings: sizes, shortened names, suffixes, file
 * groups, numbered names, URL text, MD5 and dates. The tests call free functions and compare the
 * returned text, so a change of one character fails here. Dates depend on the process's TZ
 * variable, which a fixture changes and puts back. The last test reads the clock and so compares
 * with a tolerance.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>

#include "NSStringMyExtensions.h"

using namespace MyExtensions;

// A unit is left only above its bound: 1000 is still bytes, 1001 is KB. 999999 is 999.999 KB and
// rounds to 1000.00KB. MB() goes no higher than MB, and its last row shows the rounding of a
// 32-bit float: 123456789 becomes 123456792, the nearest multiple of 8.
TEST(SizeTexts, DecimalUnitsAtTheirBounds) {
  const struct {
    uint64_t bytes;
    const char* byteText;
    const char* mbText;
  } cases[] = {
      {0, "0.00byte", "0 byte"},
      {1000, "1000.00byte", "1000 byte"},
      {1001, "1.00KB", "1 KB"},
      {999999, "1000.00KB", "1000 KB"},
      {1000000, "1000.00KB", "1000 KB"},
      {1000001, "1.00MB", "1 MB"},
      {1499999, "1.50MB", "1 MB"},
      {1000000000, "1000.00MB", "1000 MB"},
      {1000000001, "1.00GB", "1000 MB"},
      {123456789012345ULL, "123456.79GB", "123456792 MB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(byte(c.bytes), c.byteText) << c.bytes;
    EXPECT_EQ(MB(c.bytes), c.mbText) << c.bytes;
  }
}

// Length and cut are counted differently: 30 Chinese characters pass a limit of 45 whole, but in
// the cut each counts two. A limit of 45 gives 45 / 2 = 22 columns a side, so 11 of them stay at
// each end. With the three dots the result can be wider than the limit, 47 for the Latin text.
TEST(ShowLeng, ShortensByDisplayWidth) {
  const std::string latin45(45, 'a');
  const std::string latin50 = std::string(22, 'h') + "123456" + std::string(22, 't');
  std::string chinese30;
  for (int i = 0; i < 30; ++i) chinese30 += "文";
  std::string chinese50;
  for (int i = 0; i < 50; ++i) chinese50 += "文";
  std::string chinese22;
  for (int i = 0; i < 11; ++i) chinese22 += "文";

  const struct {
    std::string text;
    int limit;
    std::string expected;
  } cases[] = {
      {latin45, 45, latin45},
      {latin50, 45, std::string(22, 'h') + "..." + std::string(22, 't')},
      {chinese30, 45, chinese30},
      {chinese50, 45, chinese22 + "..." + chinese22},
      {"", 45, ""},
      // A four-byte character counts two and is never cut in half.
      {"\xF0\x9F\x98\x80" + std::string(10, 'x') + "\xF0\x9F\x98\x80", 8, "\xF0\x9F\x98\x80xx...xx\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowLeng(c.text, c.limit), c.expected) << c.text;
}

TEST(Suffix, LastDotLowerCased) {
  EXPECT_EQ(Suffix("Photo.JPG"), ".jpg");
  EXPECT_EQ(Suffix("archive.tar.gz"), ".gz");
  // Without a dot the whole name comes back, lower-cased.
  EXPECT_EQ(Suffix("README"), "readme");
  EXPECT_EQ(Suffix(""), "");
  EXPECT_EQ(Suffix("ÄRGER.ÜBER"), ".über");
}

TEST(TypeGroups, NamesSortIntoTheirGroups) {
  const struct {
    const char* name;
    const char* group;
  } cases[] = {
      {"IMG_0001.HEIC", "图片"}, {"scan.tiff", "图片"},   {"report.docx", "文档"}, {"main.cpp", "文档"},
      {"backup.tar", "压缩包"},  {"setup.exe", "压缩包"}, {"song.FLAC", "音频"},   {"voice.amr", "音频"},
      {"clip.m2ts", "视频"},     {"movie.dat", "视频"},   {"README", "其他"},      {"data.xyz", "其他"},
      {"noext.", "其他"},
  };
  for (const auto& c : cases) EXPECT_EQ(VerifyFileType(c.name), c.group) << c.name;
}

TEST(TypeGroups, EveryExtensionBelongsToOneGroup) {
  // In group order; adding or removing an extension means changing its number here.
  const size_t expectedSizes[] = {61, 78, 63, 24, 31};
  std::set<std::string> seen;
  // Stops here on another count, since expectedSizes has just five entries to index.
  ASSERT_EQ(FileTypeGroups().size(), 5u);
  for (size_t i = 0; i < FileTypeGroups().size(); ++i) {
    const auto& group = FileTypeGroups()[i];
    EXPECT_EQ(group.extensions.size(), expectedSizes[i]) << group.key;
    for (const auto& extension : group.extensions) {
      EXPECT_EQ(extension[0], '.');
      EXPECT_TRUE(seen.insert(extension).second) << extension << " is in two groups";
    }
  }
}

TEST(NumberedNames, PaddedToNineDigitsNeverCut) {
  EXPECT_EQ(CreateFileName(".jpg", 1), "F000000001.jpg");
  EXPECT_EQ(CreateFileName(".png", 123456789), "F123456789.png");
  // Ten digits exceed the padding width and are written in full.
  EXPECT_EQ(CreateFileName(".doc", 1234567890), "F1234567890.doc");
  EXPECT_EQ(CreateFileName("", 0), "F000000000");
}

// Spaces and letters outside ASCII stay as they are, so the result is not a full percent-encoding.
TEST(UrlEncode, OnlyTheReservedCharacters) {
  EXPECT_EQ(urlEncodeStr("a b?c=d&e"), "a b%3Fc%3Dd%26e");
  EXPECT_EQ(urlEncodeStr("!@#$^&%*+,:;='\"`<>()[]{}/\\|"),
            "%21%40%23%24%5E%26%25%2A%2B%2C%3A%3B%3D%27%22%60%3C%3E%28%29%5B%5D%7B%7D%2F%5C%7C");
  EXPECT_EQ(urlEncodeStr("数据 recovery-1_2.~"), "数据 recovery-1_2.~");
}

TEST(Md5, LowerCaseHex) {
  EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5("0:28:66:170:187:204").size(), 32u);
  EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

class LocalTimeZone : public ::testing::Test {
 protected:
  // The value is copied, since a later setenv may invalidate the pointer getenv gave; m_Had tells
  // an unset TZ from an empty one.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    if (old != nullptr) m_Old = old;
    m_Had = old != nullptr;
  }
  void TearDown() override {
    if (m_Had) setenv("TZ", m_Old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  void Use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::string m_Old;
  bool m_Had = false;
};

TEST_F(LocalTimeZone, DatesCutMillisecondsAndUseTheLocalZone) {
  Use("UTC0");
  EXPECT_EQ(TimeYYYYMMDDTimeInterval(0), "1970-01-01");
  // The whole seconds are 1709647629, which is 14:07:09 UTC; the fraction is dropped, not rounded
  // up.
  EXPECT_EQ(TimeYYYYMMDDhhmmTimeInterval(1709647629999.9), "2024-03-05 14:07");
  // Toward zero: -1 ms is still the first second of 1970.
  EXPECT_EQ(TimeYYYYMMDDhhmmTimeInterval(-1), "1970-01-01 00:00");
  Use("EST5");
  // EST5 is five hours behind UTC, so the epoch falls at 19:00 the day before.
  EXPECT_EQ(TimeYYYYMMDDTimeInterval(0), "1969-12-31");
  // A time no day can be named for (a record's corrupt time) gives no text.
  for (const double none : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300}) {
    EXPECT_EQ(TimeYYYYMMDDTimeInterval(none), "");
    EXPECT_EQ(TimeYYYYMMDDhhmmTimeInterval(none), "");
  }
}

TEST(TimeStamps, MillisecondsAndSecondsAgree) {
  const double milliseconds = TimeIntervalStamp();
  const long long seconds = std::stoll(TimeStampSeconds());
  const long long stamp = std::stoll(TimeStamp());
  EXPECT_NEAR(static_cast<double>(stamp), milliseconds, 5000);
  EXPECT_NEAR(static_cast<double>(seconds), milliseconds / 1000, 5);
}
