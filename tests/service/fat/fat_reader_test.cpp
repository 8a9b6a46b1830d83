// The FAT-family readers against volumes built byte by byte: chains, recoverability,
// names, times and the boot-sector checks.
#include <gtest/gtest.h>

#include "CExFATVolume.h"
#include "CFAT32Volume.h"
#include "CFATVolume.h"
#include "FatClusterHeap.h"
#include "FatDevice.h"
#include "FatDirEntry.h"
#include "SyntheticVolume.h"
#include "WideText.h"

#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Puts hand-made boot sectors, table entries and directory entries in front of the FAT readers and
// compares the answers with values worked out by hand or by a second, slower route. The volume
// tests share one path: writes are queued in a SyntheticVolume, Save turns them into an image
// file, and a volume or device opens that file by the name Save returns. The image object must
// outlive the reading, since its destructor deletes the folder. Name and time tests need no image
// and pass entry bytes straight to the functions. The random tests use fixed seeds, so a reported
// round can be run again.
constexpr uint32_t kEnd = 0x0FFFFFFF;

using FatLinks = std::vector<std::pair<uint32_t, uint32_t>>;  // cluster -> table entry

// A FAT32 volume of 65,536 4096-byte clusters whose table holds `links`.
struct LinkedFat32 {
  Fat32Layout layout;
  SyntheticVolume image{layout.ImageBytes()};
  // The volume must stay the last member: its initializer calls Save, which uses the layout and
  // the image, and members are built in the order they are declared.
  CFAT32Volume volume;

  explicit LinkedFat32(const FatLinks& links) : volume(Save(links), U"/V/") {}
  std::string Save(const FatLinks& links) {
    layout.WriteBoot(image);
    // Just the first table gets the links; the second copy stays zero, so these tests rest on the
    // first one.
    for (const auto& [cluster, value] : links) layout.SetFat(image, cluster, value);
    return image.Save();
  }
};

struct ChainCase {
  const char* name;
  FatLinks links;
  // Zero sets no limit on the chain in these cases; 4096 allows one cluster.
  uint32_t size;
  std::vector<uint32_t> expected;  // empty: the walk fails
};

class Fat32ChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Fat32ChainTest, WalksOrRefusesTheChain) {
  const ChainCase& c = GetParam();
  LinkedFat32 fat(c.links);
  ASSERT_TRUE(fat.volume.m_bOpened);
  std::vector<uint32_t> list;
  // Each chain is entered at cluster 5, so the links of every case begin there.
  EXPECT_EQ(fat.volume.GetFileClusterList(5, list, c.size), !c.expected.empty());
  // On a refusal the expected list is empty, so this also checks that a failed walk hands back no
  // partial chain.
  EXPECT_EQ(list, c.expected);
}

// In "two", entry 5 names cluster 6 and entry 6 holds the end mark, which gives {5, 6}.
// "longer_than_size" has the same chain, but 4096 bytes fill one cluster, so the second one makes
// it a refusal. 70000 lies past the volume's 65,536 clusters, and 0x0FFFFFF7 is the FAT32 mark for
// a bad cluster.
INSTANTIATE_TEST_SUITE_P(Chains, Fat32ChainTest,
                         ::testing::Values(ChainCase{"two", {{5, 6}, {6, kEnd}}, 0, {5, 6}},
                                           ChainCase{"free_link", {{5, 0}}, 0, {}}, ChainCase{"self", {{5, 5}}, 0, {}},
                                           ChainCase{"bad_mark", {{5, 0x0FFFFFF7}}, 0, {}},
                                           ChainCase{"cycle", {{5, 6}, {6, 7}, {7, 5}}, 0, {}},
                                           ChainCase{"longer_than_size", {{5, 6}, {6, kEnd}}, 4096, {}},
                                           ChainCase{"past_cluster_count", {{5, 70000}}, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RecoverCase {
  const char* name;
  FatLinks links;
  uint32_t start;
  uint32_t size;
  bool deleted;
  // A percentage, rounded down: two free clusters of three give 66.
  int expected;
};

class Fat32RecoverabilityTest : public ::testing::TestWithParam<RecoverCase> {};

// A deleted file's estimate goes by how many of the clusters its size needs are free. A live file
// is whole only when its chain ends after exactly the clusters its size needs; a damaged table
// answers 0 and the walk still ends.
TEST_P(Fat32RecoverabilityTest, EstimatesFromTheTable) {
  const RecoverCase& c = GetParam();
  LinkedFat32 fat(c.links);
  ASSERT_TRUE(fat.volume.m_bOpened);
  std::vector<uint8_t> entry = FatEntry("FILE    BIN", 0x20, c.start, c.size);
  // 0xE5 in the first name byte is how FAT marks an entry as deleted; the rest of the entry stays
  // as it was.
  if (c.deleted) entry[0] = 0xE5;
  EXPECT_EQ(fat.volume.ParsePerRecoverSuccess(entry.data()), c.expected);
}

// 10000 bytes need three 4096-byte clusters, so a deleted file at 0x200 is judged by 0x200 to
// 0x202. With 0x201 in use two of three are left, hence 66; from 65535 just the first of three
// exists, hence 33. All three free gives 99 here, where the start cluster's high word is zero. In
// "loop" the size needs exactly the three clusters of the cycle, so counting clusters is not
// enough: the chain must also end.
INSTANTIATE_TEST_SUITE_P(Runs, Fat32RecoverabilityTest,
                         ::testing::Values(RecoverCase{"free_low_word_only", {}, 0x200, 10000, true, 99},
                                           RecoverCase{"one_used", {{0x201, 0x202}}, 0x200, 10000, true, 66},
                                           // Entries past the cluster count do not exist: they count as used.
                                           RecoverCase{"deleted_past_cluster_count", {}, 65535, 10000, true, 33},
                                           RecoverCase{"live_without_chain", {}, 0x200, 10000, false, 0},
                                           RecoverCase{"whole", {{5, 6}, {6, kEnd}}, 5, 8000, false, 100},
                                           RecoverCase{"one_cluster", {{5, kEnd}}, 5, 1, false, 100},
                                           RecoverCase{"shorter_than_size", {{5, kEnd}}, 5, 8000, false, 0},
                                           RecoverCase{"longer_than_size", {{5, 6}, {6, kEnd}}, 5, 4096, false, 0},
                                           RecoverCase{"empty_file", {{5, kEnd}}, 5, 0, false, 0},
                                           RecoverCase{"self", {{5, 5}}, 5, 8000, false, 0},
                                           RecoverCase{"loop", {{5, 6}, {6, 7}, {7, 5}}, 5, 12288, false, 0},
                                           RecoverCase{
                                               "loop_with_huge_size", {{5, 6}, {6, 5}}, 5, 0xFFFFFFFF, false, 0},
                                           RecoverCase{"bad_mark", {{5, 0x0FFFFFF7}}, 5, 8000, false, 0},
                                           RecoverCase{"live_past_cluster_count", {{5, 70000}}, 5, 8000, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fat32RecoverabilityTest, HighWordAndLiveChain) {
  Fat32Layout layout;
  // 0x10300 clusters make room for a start cluster above 0xFFFF, whose high word is not zero.
  layout.totalSectors = 0x10300 * 8;
  // Four bytes for each of 66304 clusters fill 518 sectors, and the one added makes 519.
  layout.sectorsPerFat = 0x10300 * 4 / 512 + 1;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image);
  layout.SetFat(image, 0x300, 0x301);
  layout.SetFat(image, 0x301, 0x302);
  layout.SetFat(image, 0x302, kEnd);
  CFAT32Volume volume(image.Save(), U"/V/");
  ASSERT_TRUE(volume.m_bOpened);
  // FatEntry splits 0x10200 into 1 at byte 20 and 0x0200 at byte 26, so the reader has to join
  // both halves.
  std::vector<uint8_t> deleted = FatEntry("_ILE    BIN", 0x20, 0x10200, 10000);
  deleted[0] = 0xE5;
  // All three clusters are free as in "free_low_word_only", but the start cluster has a high word,
  // so the estimate is 100 and not 99.
  EXPECT_EQ(volume.ParsePerRecoverSuccess(deleted.data()), 100);
  EXPECT_EQ(volume.ParsePerRecoverSuccess(FatEntry("FILE    BIN", 0x20, 0x300, 10000).data()), 100);
  // Entered at 0x301 the chain has two clusters left where 10000 bytes need three, so the live
  // file is not whole.
  EXPECT_EQ(volume.ParsePerRecoverSuccess(FatEntry("FILE    BIN", 0x20, 0x301, 10000).data()), 0);
}

struct ShortNameCase {
  // FatEntry copies exactly 11 bytes, so names must be padded with spaces to that length.
  const char* raw;  // 11 bytes
  uint8_t attr;
  const char* fat32;
  const char* fat16;
  uint8_t caseBits = 0;  // byte 12: 0x08 base in lower case, 0x10 extension in lower case
};

class ShortNameTest : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNameTest, BuildsTheEightDotThreeName) {
  const ShortNameCase& c = GetParam();
  std::vector<uint8_t> entry = FatEntry(c.raw, c.attr, 3, 0);
  // FatEntry leaves byte 12 zero, so the case bits are set afterwards.
  entry[12] = c.caseBits;
  EXPECT_EQ(FatShortFileName(entry.data(), FatShortNameRule::FAT32), c.fat32);
  EXPECT_EQ(FatShortFileName(entry.data(), FatShortNameRule::FAT16), c.fat16);
}

// The base ends at its first space, so "A B     C  " gives "A.C", and an extension that starts
// with a space counts as none. A deleted entry's first byte is shown as an underscore. For a
// folder with attribute 0x10 the FAT32 rule keeps the extension and the FAT16 rule drops it; with
// 0x12 both drop it. Some literals are split after \xE5 because a following A or E would be read
// as another hex digit.
INSTANTIATE_TEST_SUITE_P(Names, ShortNameTest,
                         ::testing::Values(ShortNameCase{"NAME    TXT", 0x20, "NAME.TXT", "NAME.TXT"},
                                           ShortNameCase{"README     ", 0x20, "README", "README"},
                                           ShortNameCase{"NEWUSERS   ", 0x21, "NEWUSERS", "NEWUSERS"},
                                           ShortNameCase{"\xE5"
                                                         "EWUSERS   ",
                                                         0x20, "_EWUSERS", "_EWUSERS"},
                                           ShortNameCase{"\xE5"
                                                         "EWUSERS   ",
                                                         0x20, "_ewusers", "_ewusers", 0x18},
                                           ShortNameCase{"README     ", 0x20, "readme", "readme", 0x08},
                                           ShortNameCase{"MAKEFILE   ", 0x00, "MAKEFILE", "MAKEFILE"},
                                           ShortNameCase{"A          ", 0x20, "A", "A"},
                                           ShortNameCase{"A B     C  ", 0x20, "A.C", "A.C"},
                                           ShortNameCase{"NOTES    X ", 0x20, "NOTES", "NOTES"},
                                           ShortNameCase{"NOTES   X  ", 0x20, "NOTES.X", "NOTES.X"},
                                           ShortNameCase{"ARCHIVE    ", 0x10, "ARCHIVE", "ARCHIVE"},
                                           ShortNameCase{"PHOTOS     ", 0x10, "PHOTOS", "PHOTOS"},
                                           ShortNameCase{"ARCHIVE 001", 0x10, "ARCHIVE.001", "ARCHIVE"},
                                           ShortNameCase{"ARCHIVE 001", 0x12, "ARCHIVE", "ARCHIVE"},
                                           ShortNameCase{"\xE5ILE    TXT", 0x20, "_ILE.TXT", "_ILE.TXT"},
                                           ShortNameCase{"BACKUP92RAW", 0x20, "backup92.raw", "backup92.raw", 0x18},
                                           ShortNameCase{"BACKUP92RAW", 0x20, "backup92.RAW", "backup92.RAW", 0x08},
                                           ShortNameCase{"BACKUP92RAW", 0x20, "BACKUP92.raw", "BACKUP92.raw", 0x10},
                                           ShortNameCase{"\xE5"
                                                         "ACKUP  RAW",
                                                         0x20, "_ackup.raw", "_ackup.raw", 0x18},
                                           ShortNameCase{"MY_1-2  TXT", 0x20, "my_1-2.txt", "my_1-2.txt", 0x18}));

// Name bytes a file system writes, and bytes of old file contents that only look like an entry.
TEST(ShortNameValidityTest, TellsWrittenNamesFromOtherBytes) {
  const std::pair<const char*, bool> cases[] = {
      {"NAME    TXT", true},    {"README     ", true},
      {"\xE5ILE    TXT", true}, {"\x05ILE    TXT", true},
      {"CAF\x90    TXT", true}, {"MY_1-2~1$$$", true},
      {" NAME   TXT", false},   {"A B     TXT", false},
      {"NAME    T X", false},   {"NAME\x01   TXT", false},
      {"NAME?   TXT", false},   {"A.B     TXT", false},
      {"GRP|ID  TXT", false},   {"S\x89\xF3H\x83\xE4\x0FH\x81\xEC\x88", false},
  };
  for (const auto& [raw, valid] : cases) {
    EXPECT_EQ(FatShortNameBytesValid(FatEntry(raw, 0x20, 3, 1).data()), valid) << raw;
  }
}

// Builds what a folder holds for one file: the long-name parts, then the short entry they belong
// to. The short entry's index is therefore size / 32 - 1, which is what the tests pass as the
// place to walk back from.
std::vector<uint8_t> NameEntries(const std::u16string& name) {
  std::vector<uint8_t> entries = FatLongEntries(name);
  const std::vector<uint8_t> shortEntry = FatEntry("LONGNA~1TXT", 0x20, 3, 1);
  entries.insert(entries.end(), shortEntry.begin(), shortEntry.end());
  return entries;
}

// Thirteen characters fill one part and leave no room for an end mark. The fourteenth needs a
// second part, which holds 'n', a zero unit and eleven 0xFFFF units of padding.
TEST(LongNameTest, ThirteenAndFourteenCharacters) {
  const std::vector<uint8_t> thirteen = NameEntries(u"abcdefghijklm");
  EXPECT_EQ(FatLongFileName(thirteen.data(), thirteen.size() / 32 - 1), U"abcdefghijklm");
  const std::vector<uint8_t> fourteen = NameEntries(u"abcdefghijklmn");
  EXPECT_EQ(FatLongFileName(fourteen.data(), fourteen.size() / 32 - 1), U"abcdefghijklmn");
}

// The party sign is two UTF-16 units on disk and must come back as one wide character.
TEST(LongNameTest, KeepsCharactersOutsideTheBasicPlane) {
  const std::vector<uint8_t> entries = NameEntries(u"Party \U0001F389 2024.txt");
  EXPECT_EQ(FatLongFileName(entries.data(), entries.size() / 32 - 1), U"Party \U0001F389 2024.txt");
}

// The name a scan writes straight into its record as UTF-8 is the wide name's text, a pair
// split over two parts and a lone surrogate included.
TEST(LongNameTest, Utf8NameIsTheWideName) {
  // "twelve chars" takes units 0 to 11, so the pair's first half is the last unit of one part and
  // its second half the first unit of the next.
  const std::u16string names[] = {u"abcdefghijklm", u"Party \U0001F389 2024.txt", u"twelve chars\xD83D\xDE00 more",
                                  std::u16string{u'a', 0xD800, u'b'}};
  for (const std::u16string& name : names) {
    const std::vector<uint8_t> entries = NameEntries(name);
    // Old text in the output shows that the function replaces it and does not append.
    std::string utf8 = "an earlier name";
    const std::u32string wide = FatLongFileName(entries.data(), entries.size() / 32 - 1);
    // The count returned is in wide characters, not in UTF-8 bytes.
    EXPECT_EQ(FatLongFileNameUtf8(entries.data(), entries.size() / 32 - 1, utf8), wide.size());
    EXPECT_EQ(utf8, getStringFromWChar(wide));
  }
  std::string none = "x";
  // With no entry before the short one there is nothing to read, so a null pointer is fine, and
  // the output is still cleared.
  EXPECT_EQ(FatLongFileNameUtf8(nullptr, 0, none), 0u);
  EXPECT_EQ(none, "");
}

TEST(LongNameTest, NeverReadsBeforeItsBuffer) {
  // The buffer begins with long-name parts: the walk back stops at its first entry.
  const std::vector<uint8_t> entries = NameEntries(u"a name of twenty-eight chars");
  // The 28 characters take three parts, and the first on disk is the name's end, "rs". Without it
  // 26 characters remain, and a read before the buffer would be the only way to look for more.
  std::vector<uint8_t> tail(entries.begin() + 32, entries.end());  // the first part cut away
  EXPECT_EQ(FatLongFileName(tail.data(), tail.size() / 32 - 1), U"a name of twenty-eight cha");
  EXPECT_EQ(FatLongFileName(tail.data(), 0), U"");
}

// Long-name parts of random units: plain and other characters, the name's end and its padding
// anywhere, a part count from none to past the longest name, and entries that are no part.
TEST(LongNameTest, Utf8NameIsTheWideNameForAnyUnits) {
  static const size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  // Holds ASCII and its edges, Latin and wider characters, both halves of a surrogate pair, and
  // the two units 0x0000 and 0xFFFF that end a name.
  const uint16_t pool[] = {'a',  'Z',   '0',    ' ',    0x01,   0x7F,   0x80,   0xE9,
                           0xFF, 0x100, 0x4E2D, 0xD83D, 0xDE00, 0xFFFE, 0x0000, 0xFFFF};
  std::mt19937 random(2024);
  for (int round = 0; round < 20000; ++round) {
    // 0 to 22 parts; the longest FAT name, 255 units, takes 20.
    const size_t parts = random() % 23;
    std::vector<uint8_t> entries((parts + 1) * 32, 0);
    for (size_t p = 0; p < parts; ++p) {
      uint8_t* e = &entries[p * 32];
      // About one entry in sixteen gets a plain file's attribute and so is no long-name part,
      // which can happen in the middle of a name.
      e[11] = random() % 16 == 0 ? 0x20 : 0x0F;
      for (size_t off : offsets) {
        // Mostly plain characters, so that names run over several parts.
        const uint16_t c = random() % 4 != 0 ? uint16_t('a' + random() % 26) : pool[random() % std::size(pool)];
        e[off] = uint8_t(c);
        e[off + 1] = uint8_t(c >> 8);
      }
    }
    // Any index up to the last entry is a valid place to start, so names are also read from the
    // middle of a run.
    const size_t count = random() % (parts + 1);
    std::string utf8 = "an earlier name";
    const std::u32string wide = FatLongFileName(entries.data(), count);
    ASSERT_EQ(FatLongFileNameUtf8(entries.data(), count, utf8), wide.size()) << "round " << round;
    ASSERT_EQ(utf8, getStringFromWChar(wide)) << "round " << round;
    // The end check is tested on each part by itself, whatever its attribute and whether or not
    // the walk above reached it.
    for (size_t p = 0; p < parts; ++p) {
      bool end = false;
      for (size_t off : offsets)
        end = end || fatbytes::U16(&entries[p * 32 + off]) == 0x0000 || fatbytes::U16(&entries[p * 32 + off]) == 0xFFFF;
      ASSERT_EQ(FatLongPartHoldsNameEnd(&entries[p * 32]), end) << "round " << round << " part " << p;
    }
  }
}

// The 8.3 name written straight as UTF-8 is the code-page text of the name, for any bytes.
TEST(ShortNameUtf8Test, IsTheCodePageText) {
  // Covers padding, the deleted mark, its 0x05 replacement, control bytes and code-page bytes on
  // both sides of 0x80.
  const uint8_t pool[] = {'A', 'z', '0', ' ', '~', 0x00, 0x05, 0x7F, 0x80, 0x8E, 0xE5, 0xFF};
  std::mt19937 random(83);
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> entry(32, 0);
    for (size_t i = 0; i < 11; ++i)
      entry[i] = random() % 3 != 0 ? uint8_t('A' + random() % 26) : pool[random() % std::size(pool)];
    // About a third of the entries are folders, a third plain files, and a third have any
    // attribute, since the attribute decides what happens to the extension.
    entry[11] = static_cast<uint8_t>(random() % 3 == 0 ? 0x10 : random() % 2 == 0 ? 0x20 : random() % 256);
    // The remainder is taken before the shift, so the values are 0, 0x08, 0x10 and 0x18: each
    // combination of the two case bits.
    entry[12] = static_cast<uint8_t>(random() % 4 << 3);
    for (const FatShortNameRule rule : {FatShortNameRule::FAT32, FatShortNameRule::FAT16}) {
      const std::string narrow = FatShortFileName(entry.data(), rule);
      std::string expected;
      const size_t characters = s2utf8(narrow, expected);
      // Longer than any 8.3 name, so leftovers would show if the output were not cut to its new
      // length.
      std::string utf8 = "a long name left over from an earlier file";
      ASSERT_EQ(FatShortFileNameUtf8(entry.data(), rule, utf8), characters) << "round " << round;
      ASSERT_EQ(utf8, expected) << "round " << round;
    }
  }
}

// 0x4F21 is year 39 after 1980, month 9, day 1. 0x6C5D is 13 hours, 34 minutes and 29 two-second
// steps; those 58 seconds are printed as 00.
TEST(FatTimeTest, PrintsMinutesAndZeroSeconds) { EXPECT_EQ(FatDateTimeText(0x4F21, 0x6C5D), "2019-09-01 13:34:00"); }

// The scan's time texts, whose dates are kept between files, are those of each time alone: for
// every time word, and for dates that change between files.
TEST(FatTimeTest, SharedDateTextsAreEachTimesText) {
  FatTimeText times;
  std::string text = "left over";
  // The first date comes back at the end, so a text kept from a date in between would show.
  for (const uint16_t date : {uint16_t{0x4F21}, uint16_t{0x0000}, uint16_t{0xFFFF}, uint16_t{0x4F21}}) {
    for (uint32_t time = 0; time <= 0xFFFF; ++time) {
      times.Format(date, static_cast<uint16_t>(time), text);
      ASSERT_EQ(text, FatDateTimeText(date, static_cast<uint16_t>(time))) << date << " " << time;
    }
  }
  for (uint32_t date = 0; date <= 0xFFFF; ++date) {
    // The multiplier is odd, so its low 16 bits give a different time for each date, and the date
    // changes on every call.
    const uint16_t time = static_cast<uint16_t>(date * 7919);
    times.Format(static_cast<uint16_t>(date), time, text);
    ASSERT_EQ(text, FatDateTimeText(static_cast<uint16_t>(date), time)) << date;
  }
}

// FatEntry writes its date into the creation, access and change fields alike, so each refused case
// has all three dates wrong. The default date, 2019-09-01, passes.
TEST(FatTimeTest, PlausibilityOfAllDates) {
  EXPECT_TRUE(FatEntryTimesPlausible(FatEntry("A       TXT", 0x20, 3, 1).data()));
  EXPECT_FALSE(FatEntryTimesPlausible(FatEntry("A       TXT", 0x20, 3, 1, 0x0021).data()));  // year 1980
  EXPECT_FALSE(FatEntryTimesPlausible(FatEntry("A       TXT", 0x20, 3, 1, 0x4FA1).data()));  // month 13
  EXPECT_FALSE(FatEntryTimesPlausible(nullptr));
}

struct GeometryCase {
  const char* name;
  uint16_t bytesPerSector;
  uint8_t sectorsPerCluster;
  bool opens;
};

class Fat32GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Fat32GeometryTest, RefusesImpossibleSizes) {
  const GeometryCase& c = GetParam();
  Fat32Layout layout;
  // Must be set before WriteBoot, which copies it into the boot sector; the image's size does not
  // depend on it.
  layout.sectorsPerCluster = c.sectorsPerCluster;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image, c.bytesPerSector);
  CFAT32Volume volume(image.Save(), U"/V/");
  EXPECT_EQ(volume.m_bOpened, c.opens);
}

// Sizes must be powers of two, and a sector must lie between 512 and 4096 bytes, so 8192 is
// refused although it is a power of two. "bps4096" claims 2 GiB on a 256 MiB image and still
// opens: the claimed total does not decide this.
INSTANTIATE_TEST_SUITE_P(Geometry, Fat32GeometryTest,
                         ::testing::Values(GeometryCase{"bps512", 512, 8, true}, GeometryCase{"bps4096", 4096, 1, true},
                                           GeometryCase{"bps0", 0, 8, false}, GeometryCase{"bps256", 256, 8, false},
                                           GeometryCase{"bps1000", 1000, 8, false},
                                           GeometryCase{"bps8192", 8192, 1, false}, GeometryCase{"spc0", 512, 0, false},
                                           GeometryCase{"spc3", 512, 3, false},
                                           GeometryCase{"spc255", 512, 255, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the file system under the saved image tells its first `bytes` apart as a hole (where it
// does not, no window can be known as zeros without reading it).
bool ReportsLeadingHole(const SyntheticVolume& image, const std::string& name, uint64_t bytes) {
  const int fd = ::open((image.Dir() + "/" + name).c_str(), O_RDONLY);
  if (fd < 0) return false;
  // Gives the first offset holding data. A file system that does not track holes answers 0, and a
  // file without any data gives an error; both end as false here.
  const off_t data = ::lseek(fd, 0, SEEK_DATA);
  ::close(fd);
  return data >= 0 && static_cast<uint64_t>(data) >= bytes;
}

// Ranges of a sparse image read as the file holds them, whether they are holes given as zeros
// without a read, hold data, or reach past the end; a range holding data is never taken for a
// hole.
TEST(FatDeviceTest, HolesOfASparseImageReadAsZeros) {
  constexpr uint64_t kImage = 1 << 20;
  constexpr uint64_t kData = 512 * 1024;
  SyntheticVolume image(kImage);
  std::vector<uint8_t> pattern(4096);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
  image.Put(kData, pattern.data(), pattern.size());
  CFatDevice device;
  const std::string name = image.Save();
  ASSERT_TRUE(device.Open(name));
  // Where holes are not reported, HoleAt may answer false for zeros, so a true answer is asked for
  // just when the file system can supply it.
  if (ReportsLeadingHole(image, name, 64 * 1024)) {
    EXPECT_TRUE(device.HoleAt(0, 64 * 1024));
  }
  struct Range {
    uint64_t offset;
    size_t length;
    // Whether ReadAt should succeed.
    bool read;
  };
  // The third range runs from hole through data into hole, and the fourth starts in the middle of
  // the data. The fifth ends exactly at the image's end and must still be read; the sixth asks for
  // one byte more and must be refused, as must the last, which starts at the end.
  const Range ranges[] = {{0, 64 * 1024, true},           {0, 4096, true},
                          {448 * 1024, 128 * 1024, true}, {kData + 2048, 64 * 1024, true},
                          {600 * 1024, 424 * 1024, true}, {kImage - 65536, 65537, false},
                          {kImage, 65536, false}};
  for (const Range& range : ranges) {
    // Filled with 0xAA so that a hole must really be written as zeros and not just left alone.
    std::vector<uint8_t> got(range.length, 0xAA);
    EXPECT_EQ(device.ReadAt(range.offset, got.data(), got.size()), range.read) << range.offset;
    // Both ranges are half-open, so touching the data's edge does not count as holding it.
    const bool holdsData = range.offset < kData + pattern.size() && range.offset + range.length > kData;
    if (holdsData) {
      EXPECT_FALSE(device.HoleAt(range.offset, range.length)) << range.offset;
    }
    if (!range.read) continue;
    for (size_t i = 0; i < got.size(); ++i) {
      const uint64_t at = range.offset + i;
      const uint8_t expected = at >= kData && at < kData + pattern.size() ? pattern[at - kData] : 0;
      if (got[i] != expected) {
        ADD_FAILURE() << "byte " << at << " of the range at " << range.offset;
        // One wrong byte is enough to report; the others of the range would only repeat it.
        break;
      }
    }
  }
}

// Windows of a sparse image read in turn: holes at the start, after a hole and after data all
// come out as zeros, and data between them as written and never taken for zeros.
TEST(FatClusterWindowTest, HolesAndDataInTurn) {
  constexpr uint32_t kCluster = 4096;
  constexpr size_t kWindow = CFatDevice::kHoleTestBytes;
  constexpr uint64_t kWindows = 6;
  SyntheticVolume image(kWindows * kWindow);
  std::vector<uint8_t> pattern(2 * kCluster);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 5);
  // The first run lies inside its window and the second opens one. Each must fit whole in its
  // window, because the copy into `expected` below is not clipped; the first needs windows of at
  // least four clusters.
  const uint64_t dataAt[] = {kWindow + 2 * kCluster, 4 * kWindow};  // in windows 1 and 4
  for (uint64_t at : dataAt) image.Put(at, pattern.data(), pattern.size());
  CFatDevice device;
  const std::string name = image.Save();
  ASSERT_TRUE(device.Open(name));
  const bool holesKnown = ReportsLeadingHole(image, name, kWindow);
  CFatClusterHeap heap;
  // Clusters are numbered from 2, so cluster 2 lies at image offset 0 and the limit is the cluster
  // count plus 2.
  heap.Configure(&device, 0, kCluster, 2 + kWindows * kWindow / kCluster);
  CClusterWindowReader reader = heap.Windows(ClusterSequence::Run(2, kWindows * kWindow / kCluster), kWindow, 0);
  ClusterWindow window;
  uint64_t windows = 0;
  while (reader.Next(window)) {
    std::vector<uint8_t> expected(kWindow, 0);
    // firstIndex counts from the start of the run, not from cluster 0, so it turns into an image
    // offset without taking 2 away.
    const uint64_t start = window.firstIndex * kCluster;
    bool holdsData = false;
    for (uint64_t at : dataAt) {
      if (at < start || at >= start + kWindow) continue;
      std::copy(pattern.begin(), pattern.end(), expected.begin() + (at - start));
      holdsData = true;
    }
    ASSERT_EQ(window.count * kCluster, kWindow);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), window.data)) << "window " << windows;
    // Only a window of zeros may say so; whether a hole is found depends on the file system.
    if (holdsData) {
      EXPECT_FALSE(window.zeros) << "window " << windows;
    } else if (holesKnown) {
      EXPECT_TRUE(window.zeros) << "window " << windows;
    }
    ++windows;
  }
  // Without this count a reader that stopped early would pass.
  EXPECT_EQ(windows, kWindows);
}

TEST(Fat32GeometryTest, NeedsTagAndSignature) {
  Fat32Layout layout;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image);
  // Put16 writes the low byte first, so this stores the two signature bytes in the wrong order.
  image.Put16(510, 0x55AA);
  EXPECT_FALSE(CFAT32Volume(image.Save(), U"/V/").m_bOpened);
  // Writes are replayed in the order they were queued, so this later one wins. With the signature
  // right again, the wrong tag in the next step is the sole reason to refuse.
  image.Put16(510, 0xAA55);
  image.Put(82, "FAT16", 5);
  EXPECT_FALSE(CFAT32Volume(image.Save(), U"/V/").m_bOpened);
  EXPECT_FALSE(CFAT32Volume("no-such-disk", U"/V/").m_bOpened);
}

TEST(Fat16VolumeTest, OffsetsSixteenBitCountAndPages) {
  SyntheticVolume image(64 << 20);
  WriteFat16Boot(image);
  image.Put16(512 + 2 * 5000, 0xFFFF);  // cluster 5000: page 2, word 904 of 4096-byte pages
  CFATVolume volume(image.Save(), U"/V/");
  ASSERT_TRUE(volume.m_bOpened);
  // One reserved sector and two tables of 200 make 401 sectors, or 205312 bytes. The root's 512
  // entries of 32 bytes add 16384, which gives the data offset 221696.
  EXPECT_EQ(volume.m_RootOffset, 205312u);
  EXPECT_EQ(volume.m_DataOffset, 221696u);
  EXPECT_EQ(volume.m_TotalSectors, 60000u);
  uint32_t value = 0;
  ASSERT_TRUE(volume.ReadFAT(5000, value));
  EXPECT_EQ(value, 0xFFFFu);
  // The FAT16 tag is at byte 54, and byte 82, where the FAT32 tag belongs, is zero.
  EXPECT_FALSE(CFAT32Volume(image.Save(), U"/V/").m_bOpened);
}

TEST(ExFatVolumeTest, GeometryAndChains) {
  SyntheticVolume image(40 << 20);
  WriteExFatBoot(image, 3);  // 4096-byte clusters
  // The table starts at sector 2048 and has four bytes for each cluster.
  const uint64_t fat = 2048 * 512;
  image.Put32(fat + 4 * 10, 11);
  image.Put32(fat + 4 * 11, 0xFFFFFFFF);
  image.Put32(fat + 4 * 20, 0xFFFFFFF7);
  image.Put32(fat + 4 * 30, 31);
  image.Put32(fat + 4 * 31, 30);
  CExFATVolume volume(image.Save(), U"/V/");
  ASSERT_TRUE(volume.m_bOpened);
  EXPECT_EQ(volume.m_ClusterSize, 4096u);
  uint64_t offset = 0;
  ASSERT_TRUE(volume.Heap().ClusterOffset(2, offset));
  // The heap's first cluster is number 2, so its offset is that of the heap: 32768 sectors of 512
  // bytes.
  EXPECT_EQ(offset, 16777216u);
  std::vector<uint32_t> list;
  EXPECT_TRUE(volume.GetFileClusterList(10, list, 0));
  EXPECT_EQ(list, (std::vector<uint32_t>{10, 11}));
  // Emptied so that the last check shows both refused walks left nothing behind.
  list.clear();
  EXPECT_FALSE(volume.GetFileClusterList(20, list, 0));
  EXPECT_FALSE(volume.GetFileClusterList(30, list, 0));  // a cycle ends, bounded
  EXPECT_TRUE(list.empty());
}

TEST(ExFatVolumeTest, RefusesTwoFatsAndHugeClusters) {
  SyntheticVolume image(40 << 20);
  WriteExFatBoot(image, 3, 2);
  EXPECT_FALSE(CExFATVolume(image.Save(), U"/V/").m_bOpened);
  // This queues a whole new boot sector over the old one, which sets the table count back to 1, so
  // the cluster size alone is refused.
  WriteExFatBoot(image, 17);  // 64 MiB clusters
  EXPECT_FALSE(CExFATVolume(image.Save(), U"/V/").m_bOpened);
}

TEST(ExFatVolumeTest, NamesSpanEntriesAndKeepNonBmpCharacters) {
  // One file entry, one stream entry and three name slots. The 21 units fill the first slot with
  // 15 and put 6 in the second; the third stays zero and must add nothing to the name.
  std::vector<uint8_t> set(5 * 32, 0);
  set[0] = 0x85;
  set[1] = 4;
  set[32] = 0xC0;
  const std::u16string name = u"twenty characters \U0001F389!";  // 21 units
  for (size_t i = 0; i < name.size(); ++i) {
    // Each name entry holds 15 units from byte 2 on, so unit 15 opens the next entry. The pair at
    // units 18 and 19 falls in the second one.
    uint8_t* e = set.data() + (2 + i / 15) * 32;
    e[0] = 0xC1;
    e[2 + 2 * (i % 15)] = uint8_t(name[i]);
    e[3 + 2 * (i % 15)] = uint8_t(name[i] >> 8);
  }
  EXPECT_EQ(CExFATVolume::GetFileName(set.data(), 4), U"twenty characters \U0001F389!");
  // A count of 1 covers just the stream entry, so the name entries after it must not be read.
  EXPECT_EQ(CExFATVolume::GetFileName(set.data(), 1), U"");
}

}  // namespace
