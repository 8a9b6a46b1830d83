/*
 * Checks how an index built from module records picks a module for a block of header bytes, first
 * with small fake modules and then with the full catalogue. Build runs the register functions of
 * the records it is given, which file their checks by offset and bytes. Match then tries the
 * checks that fit a probe, and an accepting check fills the candidate. The fake checks count their
 * calls in a global array, so a test that reads the counts has to clear them first. The catalogue
 * tests reach the index through CFileOtherSupport, where LoadingFile must run before the index is
 * read or a probe is matched.
 */
#include "CFileOtherSupport.h"
#include "CFormatIndex.h"
#include "CarvingTestSupport.h"
#include "FormatModuleList.h"
#include "TestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

extern const file_hint file_hint_sig;

namespace {
// Slots 0 to 3 belong to check_a, check_b, check_none and check_reject. The checks are plain
// function pointers with no context argument, so the counts have to be global.
int g_calls[4];

// The reset comes before the extension is set, so that it cannot wipe the name the test later
// reads from the candidate.
int AcceptAs(int which, file_recovery* candidate, const char* ext) {
  ++g_calls[which];
  reset_file_recovery(candidate);
  candidate->extension = ext;
  return 1;
}
int check_a(const unsigned char*, unsigned int, const file_recovery*, file_recovery* c) { return AcceptAs(0, c, "a"); }
int check_b(const unsigned char*, unsigned int, const file_recovery*, file_recovery* c) { return AcceptAs(1, c, "b"); }
int check_none(const unsigned char*, unsigned int, const file_recovery*, file_recovery* c) {
  return AcceptAs(2, c, "n");
}
int check_reject(const unsigned char*, unsigned int, const file_recovery*, file_recovery*) {
  ++g_calls[3];
  return 0;
}

// register_a and register_b claim the same four bytes at the same offset. Both fit any probe that
// starts with them, so only the order of trying decides which module wins.
void register_a(file_stats_entry* s) { register_header_check(0, "SAME", 4, check_a, s); }
void register_b(file_stats_entry* s) { register_header_check(0, "SAME", 4, check_b, s); }
// A null value of length 0 leaves nothing to compare; only the offset, 3, ties this check to a
// place in the probe.
void register_none(file_stats_entry* s) { register_header_check(3, nullptr, 0, check_none, s); }
// "AMEZ" at 2 overlaps "SAME" at 0, which covers bytes 0 to 3. At offset 2 the first has 'A' and
// the second 'M', so one entry at 2 can tell them apart.
void register_reject(file_stats_entry* s) {
  register_header_check(8, "LATE", 4, check_reject, s);
  register_header_check(2, "AMEZ", 4, check_reject, s);
}

const file_hint hint_a = {"a", "module a", 100, register_a};
const file_hint hint_b = {"b", "module b", 100, register_b};
const file_hint hint_none = {"n", "module without bytes", 100, register_none};
const file_hint hint_reject = {"r", "module that rejects", 100, register_reject};

// The rest of the probe stays zero, and the tests rely on it: "xyz" leaves byte 3 zero. The text
// must not be longer than kHeaderCheckBytes, as the copy is not bounded.
std::array<uint8_t, kHeaderCheckBytes> Probe(const std::string& start) {
  std::array<uint8_t, kHeaderCheckBytes> probe{};
  std::memcpy(probe.data(), start.data(), start.size());
  return probe;
}
}  // namespace

TEST(FormatIndex, LaterModuleWinsATieAndEntriesAreOrderedByOffset) {
  const file_hint* list[] = {&hint_reject, &hint_a, &hint_b, &hint_none};
  CFormatIndex index;
  index.Build(list);
  std::vector<uint32_t> offsets;
  for (const auto& entry : index.Entries()) offsets.push_back(entry.offset);
  // "SAME" at 0 sits under the entry at 2, which its bytes cover; the check without bytes comes last.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{2, 8, 3}));

  file_recovery current{};
  file_recovery candidate{};
  std::memset(g_calls, 0, sizeof g_calls);
  auto probe = Probe("SAME");
  ASSERT_TRUE(index.Match(probe.data(), current, candidate));
  EXPECT_STREQ(candidate.extension, "b");
  EXPECT_EQ(candidate.stats_entry->file_hint, &hint_b);
  // check_b accepted first, so check_a must not have run at all. A count of 1 would mean both were
  // tried and the order of the tie was lost.
  EXPECT_EQ(g_calls[0], 0);
}

TEST(FormatIndex, CheckWithoutBytesIsTriedOnlyOnAZeroByte) {
  const file_hint* list[] = {&hint_none};
  CFormatIndex index;
  index.Build(list);
  file_recovery current{};
  file_recovery candidate{};
  auto zero = Probe("xyz");
  EXPECT_TRUE(index.Match(zero.data(), current, candidate));
  // 'Q' lands on byte 3, the offset register_none gave, so the check is passed over although it
  // would accept anything.
  auto nonzero = Probe("xyzQ");
  EXPECT_FALSE(index.Match(nonzero.data(), current, candidate));
}

TEST(FormatIndex, RebuildStartsFromAnEmptyIndex) {
  const file_hint* list[] = {&hint_a, &hint_reject};
  CFormatIndex index;
  index.Build(list);
  const size_t first = index.Entries().size();
  index.Build(list);
  size_t checks = 0;
  for (const auto& entry : index.Entries())
    for (const auto& bucket : entry.buckets) checks += bucket.size();
  EXPECT_EQ(index.Entries().size(), first);
  // One check comes from register_a and two from register_reject. If the second Build added to the
  // first, the sum would be 6.
  EXPECT_EQ(checks, 3u);
}

TEST(FormatIndex, CatalogueRegistryIsSane) {
  // Two modules may share a description (the two Sigma raw formats do); a module is named by
  // its extension and description together.
  std::set<std::pair<std::string, std::string>> names;
  std::set<const file_hint*> records;
  for (const file_hint* hint : list_file_enable()) {
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(hint->extension, nullptr);
    EXPECT_GT(std::strlen(hint->extension), 0u);
    EXPECT_LE(std::strlen(hint->extension), 20u);
    ASSERT_NE(hint->description, nullptr);
    EXPECT_GT(std::strlen(hint->description), 0u);
    // Two structure modules (MySQL files, XFS structures) give no largest size.
    const std::string_view extension = hint->extension;
    if (extension != "MYI" && extension != "xfs") {
      EXPECT_GT(hint->max_file_size, 0u);
    }
    // The limit is 10 GiB: 0x280000000 is 10 times 2^30.
    EXPECT_LE(hint->max_file_size, 0x280000000ULL);
    EXPECT_NE(hint->register_function, nullptr);
    // The name is tested only when a record is met for the first time, because the list may hold
    // one record twice; the catalogue order below names jpg in two places.
    if (records.insert(hint).second) {
      EXPECT_TRUE(names.insert({hint->extension, hint->description}).second) << hint->description;
    }
  }

  // Two custom signatures: the text K1 at offset 0 and the bytes 01 02 at offset 17. They account
  // for the count of 2 expected at the end.
  const std::string text = "k1 0 \"K1\"\nk2 17 0x0102\n";
  TempFile conf(std::vector<uint8_t>(text.begin(), text.end()), "filesig.conf");
  CFileOtherSupport bridge;
  // Loading runs inside the temporary file's folder, so that this filesig.conf is the one picked
  // up.
  InFolder(conf.Folder(), [&] { bridge.LoadingFile(); });
  // Entries past the header probe are allowed; SignaturesPastTheHeaderProbeNeverMatch checks them.
  size_t custom = 0;
  uint32_t previous = 0;
  for (const auto& entry : bridge.Index().Entries()) {
    // Offsets can rise through the entire list only because no catalogue check is without bytes.
    // In the first test such a check, at 3, stands after the entry at 8.
    EXPECT_GE(entry.offset, previous);
    previous = entry.offset;
    for (const auto& bucket : entry.buckets)
      for (const auto& check : bucket) {
        EXPECT_FALSE(check.bytes.empty());
        EXPECT_NE(check.header_check, nullptr);
        ASSERT_NE(check.owner, nullptr);
        EXPECT_TRUE(records.count(check.owner->file_hint));
        if (check.owner->file_hint == &file_hint_sig) {
          // The comparison is strict, so a custom signature has to end at least one byte before
          // the probe does. The second one ends at 17 + 2 = 19.
          EXPECT_LT(check.offset + check.bytes.size(), kHeaderCheckBytes);
          ++custom;
        }
      }
  }
  EXPECT_EQ(custom, 2u);
}

TEST(FormatIndex, MatchStateBelongsToEachBridge) {
  // Two engines' bridges: a match in one is not seen by the other.
  CFileOtherSupport first(TestModuleList());
  CFileOtherSupport second(TestModuleList());
  first.LoadingFile();
  second.LoadingFile();
  auto tsz = MakeTszFile(9000, 7);
  std::array<uint8_t, kScanProbeBytes> probe{};
  // Only the first 16 bytes reach the probe, so the expected size of 9000 has to be read out of
  // them.
  std::memcpy(probe.data(), tsz.data(), 16);
  ASSERT_TRUE(first.GetComplexFileType(probe.data()));
  EXPECT_EQ(first.CurrentMatch().expected_size, 9000u);
  EXPECT_EQ(second.CurrentMatch().stats_entry, nullptr);
}

namespace {
// The documented registration order of the catalogue, by module name.
constexpr std::string_view kCatalogueOrder =
    "1cd 3dm a abr acb accdb ace addressbook ado afdesign ahn aif all als amd amr apa ape apple ari arj asf "
    "asl asm atd au axp axx bac bdm berkeley bim bin binvox bkf blend bpg bvr bz2 c4d cab caf cam catdrawing "
    "cdt che chm class cm compress cow cpi crw csh ctg cwk d2s dad dar dat dbf dbn dcm ddf dex dim djv dmp "
    "drw dpx ds2 dsc dss dst dta dump dv dvi dvr dwg dxf e01 ecryptfs edb elf emf ess evt exs fbf fbk fcp fcs "
    "fdb fds fh10 fh5 filevault fits flac flp flv fob fos fp5 fp7 freeway frm fs fwd gam gct gho gi gm6 gp2 "
    "gp5 gpg gpx gsm hdf hdr hds hm hr9 http ibd icc icns idx ifo imb indd info it itunes jks jpg jsonlz4 kdb "
    "kdbx key ldf lit logic lso lxo lzh lzo m2ts mat max mb mcd mdb mdf mfa mfg mid mig mk5 mkv mlv mobi mpg "
    "mpl mrw msa mus myo mysql mxf nd2 nds nes njx nk2 nsf oci one paf pap par2 pcap pcb pct pcx pdf pds pfx "
    "pgdump plr plt pnm prc prd prt ps psf psp ptb ptf pyc pzf pzh qbb qkt qxd r3d ra raf raw rdc reg res rfp "
    "rlv rm rns rpm rx2 save ses sgcta shn sib sig sit skd skp spe spf spss sqlite sqm steuer2014 stl studio "
    "stuffit swf tar tax tg tib tivo torrent tph tpl ttf txt tz v2i vault vdj vfb vdi veg vib vmdk vmg wallet "
    "wee wim wks wld wmf wnk woff wpb wpd wtv wv x3f x3i x4a xar xcf xfi xfs xm xml xsv xpt xv xz z2d zcode "
    "zpr jpg tiff";

// The extension a module's files get, where it is not the module's name. A new module whose
// extension differs from its name joins this table.
std::string_view ExtensionOf(std::string_view module) {
  static const std::pair<std::string_view, std::string_view> kOther[] = {
      {"cm", "comicdoc"},    {"fits", "fts"},    {"indd", "ind"},      {"sig", "custom"}, {"tiff", "tif"},
      {"addressbook", "ab"}, {"berkeley", "db"}, {"mysql", "MYI"},     {"pcap", "pcp"},   {"pgdump", "dump"},
      {"spss", "sav"},       {"sqlite", "sql"},  {"bin", "Ticket.bin"}, {"fh10", "fh1"}, {"tivo", "TiVo"}};
  // A name without a row stands for itself: "tiff" gives "tif", while "jpg" stays "jpg".
  for (const auto& [name, extension] : kOther)
    if (name == module) return extension;
  return module;
}

// The words are views into the given text, which must outlive them. Two spaces in a row would give
// an empty word; one at the end adds nothing.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const size_t end = text.find(' ');
    words.push_back(text.substr(0, end));
    // The last word has no space after it. Adding 1 to npos would wrap to 0, remove nothing and
    // loop for ever, so the rest is dropped by its size.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return words;
}
}  // namespace

TEST(FormatIndex, CatalogueListFollowsTheDocumentedOrder) {
  const std::vector<std::string_view> order = Words(kCatalogueOrder);
  // Guards the literal itself: a piece that loses its closing space would join two names into one,
  // such as "asfasl", and lower the count.
  ASSERT_EQ(order.size(), 290u);
  size_t at = 0;
  for (const file_hint* hint : list_file_enable()) {
    while (at < order.size() && ExtensionOf(order[at]) != hint->extension) ++at;
    ASSERT_LT(at, order.size()) << hint->extension << " is not at its place in the catalogue order";
    // A matched name is used up, so the next record has to be found further on. Names without a
    // record are skipped, while a record out of order runs the search to the end and fails.
    ++at;
  }
}

TEST(FormatIndex, SignaturesPastTheHeaderProbeNeverMatch) {
  CFileOtherSupport bridge;
  bridge.LoadingFile();
  size_t far = 0;
  for (const auto& entry : bridge.Index().Entries())
    for (const auto& bucket : entry.buckets)
      for (const auto& check : bucket) {
        if (check.offset + check.bytes.size() <= kHeaderCheckBytes) continue;
        ++far;
        // As much of the signature as a probe can hold, where the signature stands.
        std::array<uint8_t, kHeaderCheckBytes> probe{};
        // If the signature starts beyond the probe, nothing is copied and the probe stays all
        // zero.
        for (size_t i = 0; i < check.bytes.size() && check.offset + i < probe.size(); ++i)
          probe[check.offset + i] = check.bytes[i];
        file_recovery current{};
        file_recovery candidate{};
        const bool matched = bridge.Index().Match(probe.data(), current, candidate);
        // Another module may well accept these bytes, so the test rules out only the owner of the
        // long signature.
        EXPECT_FALSE(matched && candidate.stats_entry == check.owner) << check.owner->file_hint->extension;
      }
  // Without at least one such signature the loops would check nothing and the test would pass for
  // no reason.
  EXPECT_GT(far, 0u);
}
