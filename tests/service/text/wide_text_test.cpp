/*
 * Checks the conversions between UTF-8, UTF-16, code page 437 and 32-bit wide text, and the two
 * path helpers that work on wide text. The wide text is the yardstick: the converters that go
 * straight to UTF-8 must give what the route through it gives. Strings that receive a result are
 * filled beforehand in those comparisons, so a converter that appends or leaves old text behind
 * fails.
 */
#include <gtest/gtest.h>

#include "WideText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(WideText, Utf8RoundTripsOutsideTheBasicPlane) {
  const std::string utf8 = "A/\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // A / é 中 😀
  const std::u32string wide = getWStringFromString(utf8);
  EXPECT_EQ(wide, (std::u32string{U'A', U'/', 0xE9, 0x4E2D, 0x1F600}));
  EXPECT_EQ(getStringFromWChar(wide), utf8);
  // Four bytes give three units, because the size counts characters and é takes two bytes.
  EXPECT_EQ(getWStringFromString("A/\xC3\xA9").size(), 3u);
  EXPECT_TRUE(getWStringFromString("").empty());
}

// In order: a lead byte without its continuation, an overlong slash, an encoded surrogate, a value
// above 0x10FFFF, a lone continuation byte, and a bad byte after good text. The last shows that
// the valid start "ok" is not kept.
TEST(WideText, MalformedUtf8GivesEmptyWideText) {
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "ok\xFF"}) {
    EXPECT_TRUE(getWStringFromString(bad).empty()) << bad;
  }
}

// Surrogates and values above 0x10FFFF have no UTF-8 form. w2a reports this as nullopt, while
// getStringFromWChar gives an empty string, which a caller cannot tell from empty input.
TEST(WideText, NonScalarWideTextDoesNotConvert) {
  EXPECT_FALSE(w2a(std::u32string{U'a', 0xD800}).has_value());
  EXPECT_FALSE(w2a(std::u32string{0x110000}).has_value());
  EXPECT_EQ(getStringFromWChar(std::u32string{0xDFFF}), "");
}

TEST(WideText, W2aEndsAtTheZeroUnit) {
  EXPECT_EQ(w2a(std::u32string{0xE9}), std::optional<std::string>("\xC3\xA9"));
  EXPECT_EQ(w2a(std::u32string{U'a', 0, U'b'}), std::optional<std::string>("a"));
}

TEST(WideText, W2aIntoBufferWritesWholeCharactersOnly) {
  const std::u32string text{U'a', 0xE9, 0x1F600};  // 1 + 2 + 4 bytes
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  // The result counts bytes without the terminator: 7 are written and the zero takes the eighth.
  EXPECT_EQ(w2a(text, buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer), "a\xC3\xA9\xF0\x9F\x98\x80");
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(w2a(text, buffer, 4), 3);  // the 4-byte character does not fit; room for the zero
  EXPECT_EQ(std::string(buffer), "a\xC3\xA9");
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(w2a(text, buffer, 2), 1);  // é does not fit either
  EXPECT_EQ(buffer[1], '\0');
  // With the buffer exactly full, the caller must use the returned length, since no terminator
  // follows. The x from the refill shows that nothing is written past the capacity.
  EXPECT_EQ(w2a(std::u32string(U"ab"), buffer, 2), 2);  // capacity reached: no zero
  EXPECT_EQ(buffer[2], 'x');
  // Text that cannot be converted gives -1, so it differs from text merely cut to fit.
  EXPECT_EQ(w2a(std::u32string{0xD800}, buffer, 8), -1);
}

TEST(WideText, Utf16PairsAndUnpairedSurrogates) {
  // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(DecodeUtf16(u"a\xD83D\xDE00"), (std::u32string{U'a', 0x1F600}));
  EXPECT_EQ(DecodeUtf16(std::u16string{0xD800, u'b'}), (std::u32string{0xFFFD, U'b'}));
  EXPECT_EQ(DecodeUtf16(std::u16string{u'b', 0xDC00}), (std::u32string{U'b', 0xFFFD}));
  EXPECT_EQ(DecodeUtf16(std::u16string{0xDC00, 0xD800}), (std::u32string{0xFFFD, 0xFFFD}));
  const uint8_t le[] = {'A', 0, 0x3D, 0xD8, 0x00, 0xDE};
  // The length is in 16-bit units, so these six bytes are 3.
  EXPECT_EQ(DecodeUtf16Le(le, 3), (std::u32string{U'A', 0x1F600}));
  // A surrogate becomes U+FFFD here, where w2a refuses the whole text.
  EXPECT_EQ(EncodeUtf16(std::u32string{0x1F600, 0xD800}), (std::u16string{0xD83D, 0xDE00, 0xFFFD}));
}

// Straight from UTF-16 to UTF-8: the same text as through the wide text, over text that
// was there before.
TEST(WideText, Utf16ToUtf8MatchesTheWideText) {
  // The literal is split before b because a hex escape takes in all hex digits after it, and b is
  // one.
  const std::u16string cases[] = {u"",
                                  u"plain.txt",
                                  u"\u00E9\u4E2D",
                                  u"a\xD83D\xDE00" u"b",
                                  std::u16string{0xD800, u'b'},
                                  std::u16string{u'b', 0xDC00},
                                  std::u16string{0xDC00, 0xD800},
                                  std::u16string{0xD83D},
                                  std::u16string{u'a', 0xD83D, 0, u'b'},
                                  std::u16string{u'a', 0, u'b'},
                                  std::u16string(256, u'n'),
                                  std::u16string(300, u'n')};
  for (const std::u16string& units : cases) {
    std::string out = "left over from an earlier name";
    // Texts with a zero unit are left out here, because getStringFromWChar stops at the zero.
    if (units.find(u'\0') == std::u16string::npos) {
      // The return value counts characters: a, the pair and b are four units but give 3.
      EXPECT_EQ(Utf16ToUtf8(units, out), DecodeUtf16(units).size());
      EXPECT_EQ(out, getStringFromWChar(DecodeUtf16(units)));
    }
    // From the units as a disk holds them: cut at a zero unit, as the wide text is.
    std::vector<uint8_t> le;
    // Low byte first whatever the host's byte order: 0xD83D is stored as 3D D8.
    for (char16_t unit : units) le.insert(le.end(), {uint8_t(unit), uint8_t(unit >> 8)});
    out = "left over from an earlier name";
    Utf16LeToUtf8(le.data(), units.size(), out);
    EXPECT_EQ(out, getStringFromWChar(DecodeUtf16Le(le.data(), units.size())));
  }
  std::string out = "x";
  getStringFromWChar(std::u32string{U'a', 0, U'b'}, out);
  EXPECT_EQ(out, "a");
  getStringFromWChar(std::u32string{0xD800}, out);
  EXPECT_EQ(out, "");
}

TEST(WideText, ShortNamesDecodeAsCodePage437) {
  EXPECT_EQ(s2ws("README  TXT"), U"README  TXT");
  EXPECT_EQ(s2ws(std::string("\x82\x8E\xE1\xE5\xFF", 5)), (std::u32string{0xE9, 0xC4, 0xDF, 0x3C3, 0xA0}));
  // The explicit length carries the embedded zero into the string; a bare literal would end at AB
  // and test nothing.
  EXPECT_EQ(s2ws(std::string("AB\0CD", 5)), U"AB");
  // Straight to UTF-8: the same text as through the wide one, over text that was there before.
  for (const std::string& narrow : {std::string("README  TXT"), std::string("\x82\x8E\xE1\xE5\xFF\xB0", 6),
                                   std::string("AB\0CD", 5), std::string()}) {
    std::string out = "left over from an earlier name";
    EXPECT_EQ(s2utf8(narrow, out), s2ws(narrow).size());
    EXPECT_EQ(out, getStringFromWChar(s2ws(narrow)));
  }
}

// One path and the components GetPathName takes from it.
struct PathCase {
  std::u32string path;
  std::vector<std::u32string> components;
};

class PathComponents : public testing::TestWithParam<PathCase> {};

TEST_P(PathComponents, SplitsAtSlashes) {
  std::u32string_view cursor = GetParam().path;
  std::u32string component;
  std::vector<std::u32string> seen;
  // The bound ends the test with a failure, not a hang, if GetPathName stops moving the cursor on.
  for (int guard = 0; guard < 100; ++guard) {
    const size_t n = GetPathName(cursor, component);
    EXPECT_EQ(n, component.size());
    // Length 0 means the path is used up, so the empty piece in "a/b//c" must be skipped, not
    // returned.
    if (n == 0) break;
    seen.push_back(component);
  }
  EXPECT_EQ(seen, GetParam().components);
  EXPECT_TRUE(cursor.empty());
}

// A component holds at most 256 units; a longer one comes out in pieces, 300 as 256 and 44.
INSTANTIATE_TEST_SUITE_P(Table, PathComponents,
                         testing::Values(PathCase{U"a/b//c", {U"a", U"b", U"c"}}, PathCase{U"", {}},
                                         PathCase{U"dir/", {U"dir"}},
                                         PathCase{U"/x/y", {U"/x", U"y"}},  // the first unit is always taken
                                         PathCase{std::u32string(300, U'n'),
                                                  {std::u32string(256, U'n'), std::u32string(44, U'n')}}));

TEST(WideText, PathFindFileName) {
  EXPECT_EQ(PathFindFileName(U"a/b.txt"), std::optional<std::u32string_view>(U"b.txt"));
  EXPECT_FALSE(PathFindFileName(U"b.txt").has_value());
  // A trailing slash gives an empty name, distinct from the nullopt of a path without a slash.
  EXPECT_EQ(PathFindFileName(U"a/"), std::optional<std::u32string_view>(U""));
}

}  // namespace
