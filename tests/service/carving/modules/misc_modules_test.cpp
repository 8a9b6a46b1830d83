// Every miscellaneous module on a sample crafted from the format's layout.

#include "ModuleCase.h"

#include <gtest/gtest.h>

extern const file_hint file_hint_addressbook, file_hint_apple, file_hint_bim, file_hint_bin, file_hint_class,
    file_hint_ctg, file_hint_d2s, file_hint_dbn, file_hint_ddf, file_hint_dex, file_hint_elf, file_hint_ess,
    file_hint_fcs, file_hint_fds, file_hint_fos, file_hint_freeway, file_hint_fs, file_hint_fwd, file_hint_gam,
    file_hint_gct, file_hint_gi, file_hint_gm6, file_hint_hdf, file_hint_mat, file_hint_mfa, file_hint_nd2,
    file_hint_nds, file_hint_nes, file_hint_pcap, file_hint_pds, file_hint_plr, file_hint_prc, file_hint_prd,
    file_hint_pyc, file_hint_res, file_hint_save, file_hint_sgcta, file_hint_torrent, file_hint_tz, file_hint_wee,
    file_hint_wld, file_hint_xfi, file_hint_xfs, file_hint_xpt, file_hint_xsv;

namespace {
using namespace std::string_view_literals;

// Text is passed as a string_view, so rows with zero bytes in the signature need the sv suffix to
// keep what follows the first zero.
std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

// Three records of 400, 600 and 1000 bytes after the 16-byte header, then no record.
std::vector<uint8_t> AddressBook() {
  // The sample is longer than the file it holds: the records end at 16 + 400 + 600 + 1000 = 2016,
  // which is the expected size, and 84 bytes of other data follow.
  Layout file(2100);
  file.Text(0, "LJ").Bytes(2, {0x1A}).Be(4, 16, 4);
  size_t at = 16;
  // A record's length includes its own mark and length field, so adding it to the start gives the
  // next record directly.
  for (uint32_t length : {400u, 600u, 1000u}) {
    file.Text(at, "LJ").Be(at + 4, length, 4);
    at += length;
  }
  // The filler has to differ from "LJ", as the missing mark is what ends the chain of records.
  return file.Fill(at, 2100 - at, 0xEE);
}

// Two transactions of 1000 and 2000 bytes (plus 8) after the magic.
std::vector<uint8_t> Zope() {
  // A transaction has its length at +8 and its status letter at +16, and takes 8 bytes more than
  // the length says. The first starts at 4 and ends at 4 + 1000 + 8 = 1012; the second ends at
  // 1012 + 2000 + 8 = 3020, the expected size. The 80 filler bytes after it must not be counted.
  Layout file(3100);
  file.Text(0, "FS21").Be(12, 1000, 8).Text(20, "c");
  file.Be(1012 + 8, 2000, 8).Text(1012 + 16, "p");
  return file.Fill(3020, 80, 0xEE);
}

// Width 1 means 32-bit and 2 means 64-bit; order 1 is little-endian and 2 big-endian. The branch
// looks at the order alone but also picks the field positions: 64-bit ones for little-endian,
// 32-bit ones for big-endian. So only the pairs (2, 1) and (1, 2) give a consistent header, and
// another pair needs a branch of its own.
std::vector<uint8_t> Elf(uint8_t width, uint8_t order) {
  Layout file(256);
  // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
  // the E of ELF would become part of the escape.
  file.Text(0,
            "\x7F"
            "ELF")
      .Bytes(4, {width, order});
  if (order == 1) return file.Le(20, 1, 4).Le(32, 900, 4).Le(40, 1200, 8);
  return file.Be(20, 1, 4).Be(28, 700, 4).Be(32, 1200, 4);
}

// The size at 32 has to equal the layout's 2000 bytes, and 112 at 36 is the length of the header.
// The zero that closes the version text at 7 is what the broken variant overwrites.
std::vector<uint8_t> Dex() { return Layout(2000).Text(0, "dex\n035\0"sv).Le(32, 2000, 4).Le(36, 112, 4); }

// A header of six decimal fields; the text segment may name the data end as a keyword.
std::vector<uint8_t> Fcs(std::string_view fields, std::string_view text, size_t size) {
  // Each field is eight characters wide and padded with spaces on the left, so six of them fill 10
  // to 57 and the text starts at 58. The data end is the position of the last byte, and 8 more
  // bytes follow it: 2990 gives 2991 + 8 = 2999. When the field is 0, the keyword in the text
  // supplies it, and 3990 gives 3999.
  return Layout(size).Text(0, "FCS3.0    ").Text(10, fields).Text(58, text);
}

std::vector<uint8_t> Xfs() {
  // The three bytes at 120 are the base-2 logarithms of the sizes before them: 2^12 = 4096, 2^9 =
  // 512 and 2^8 = 256. They have to agree, so the broken variant only writes 13 at 120, which
  // would mean blocks of 8192 bytes.
  return Layout(4096).Text(0, "XFSB").Be(4, 4096, 4).Be(102, 512, 2).Be(104, 256, 2).Bytes(120, {12, 9, 8});
}

// The columns are the same as in the image table: null for a refused sample, 0 for an unknown
// size, and last the bytes that break it. Where a size is given, it follows from the sample: gi
// adds 20 bytes of header to its length, 1000 + 20 = 1020. The wrapping row stores 2^64 - 5, and
// adding 20 in 64 bits would give 15, a small and believable size, so the module has to refuse it.
// Modules with several formats, such as gm6 and wld, have a row for each extension tested.
const ModuleCase kCases[] = {
    {"addressbook", &file_hint_addressbook, AddressBook, "ab", 2016, {{2, 0x0B}}},
    {"apple", &file_hint_apple, [] { return Signature(64, 0, "\0\5\x16\7\0\2\0\0"sv); }, "apple", 0, {{5, 3}}},
    {"bim",
     &file_hint_bim,
     [] { return Signature(64, 0, "\0\x1F\1\x34urn:schemas-professionalDisc"sv); },
     "bim",
     0,
     {{4, 'U'}}},
    {"bin",
     &file_hint_bin,
     [] { return Layout(700).Le(2, 700, 4).Text(6, "\7\0\7\x09TaTickets"sv); },
     "Ticket.bin",
     700,
     {{6, 8}}},
    {"class",
     &file_hint_class,
     [] {
       // The version is the big-endian number at 6, here 52. The broken variant writes 44, one
       // below 45, the lowest major version of a class file.
       return Layout(64).Bytes(0, {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 52, 7, 0});
     },
     "class",
     0,
     {{7, 44}}},
    {"ctg", &file_hint_ctg, [] { return Signature(64, 1, ":\\DCIM\\"); }, "ctg", 0, {{3, 'd'}}},
    {"d2s",
     &file_hint_d2s,
     [] { return Layout(900).Text(0, "\x55\xAA\x55\xAA\x60\0\0\0"sv).Le(8, 900, 4); },
     "d2s",
     900,
     {{8, 19}, {9, 0}}},
    {"dbn",
     &file_hint_dbn,
     [] { return Layout(1024).Text(0, "File created on ").Text(100, "[HEADER]"); },
     "dbn",
     0,
     {{101, 'h'}}},
    {"ddf 3",
     &file_hint_ddf,
     [] { return Layout(64).Text(0, "DDF\3"sv).Le(16, 0x60, 4).Le(24, 512, 4); },
     "ddf",
     0,
     {{16, 0x61}}},
    {"ddf 5",
     &file_hint_ddf,
     [] { return Layout(64).Text(0, "DDF\5"sv).Le(16, 96, 4).Le(24, 2048, 4); },
     "ddf",
     0,
     {{25, 0x20}}},
    {"dex", &file_hint_dex, Dex, "dex", 2000, {{7, '5'}}},
    {"elf 64-bit little-endian", &file_hint_elf, [] { return Elf(2, 1); }, "elf", 0, {{20, 2}}},
    {"elf 32-bit big-endian", &file_hint_elf, [] { return Elf(1, 2); }, "elf", 0, {{23, 2}}},
    {"ess", &file_hint_ess, [] { return Signature(64, 0, "TESV_SAVEGAME"); }, "ess", 0, {{4, 'v'}}},
    {"fcs",
     &file_hint_fcs,
     [] { return Fcs("      58     100     101    2990       0       0", "/$TOT/1/", 2999); },
     "fcs",
     2999,
     {{49, '5'}}},
    {"fcs with the data end in its text",
     &file_hint_fcs,
     [] { return Fcs("      58     120       0       0       0       0", "/$TOT/1/$ENDDATA/3990/", 3999); },
     "fcs",
     3999,
     {{33, '7'}}},
    {"fds",
     &file_hint_fds,
     [] { return Layout(131016).Text(0, "FDS\x1A"sv).Bytes(4, {2}); },
     "fds",
     131016,
     {{3, 0x1B}}},
    {"fos", &file_hint_fos, [] { return Signature(64, 0, "FO4_SAVEGAM"); }, "fos", 0, {{2, '5'}}},
    {"freeway",
     &file_hint_freeway,
     [] {
       // Split for the same reason as the ELF mark: the F of Freeway is a hex digit and would be
       // read as part of the escape before it.
       return Signature(64, 16,
                        "\x13"
                        "Freeway 5 Pro 5"sv);
     },
     "freeway",
     0,
     {{17, 'f'}}},
    {"fs", &file_hint_fs, Zope, "fs", 3020, {{20, 'x'}}},
    {"fwd", &file_hint_fwd, [] { return Signature(64, 0, "FRWD0120"); }, "fwd", 0, {{7, '1'}}},
    {"gam", &file_hint_gam, [] { return Signature(64, 0, "GAPP\7\2"sv); }, "gam", 0, {{5, 3}}},
    {"gct", &file_hint_gct, [] { return Signature(2416, 0, "JLGEN2XFI"); }, "gct", 2416, {{0, 'j'}}},
    {"gi",
     &file_hint_gi,
     [] { return Layout(1020).Text(0, "\xDA\xDA\xFE\xFE\0\6\x1C\4\0\4\0\0"sv).Le(12, 1000, 8); },
     "gi",
     1020,
     {{5, 7}}},
    {"gi of a wrapping length",
     &file_hint_gi,
     [] { return Layout(64).Text(0, "\xDA\xDA\xFE\xFE\0\6\x1C\4\0\4\0\0"sv).Le(12, ~uint64_t{0} - 4, 8); },
     nullptr,
     0,
     {}},
    {"gm81", &file_hint_gm6, [] { return Signature(64, 0, "\x91\xD5\x12\0\x2A\3\0\0"sv); }, "gm81", 0, {{4, 0x2B}}},
    {"gmk", &file_hint_gm6, [] { return Signature(64, 0, "\x91\xD5\x12\0\x6C\2\0\0"sv); }, "gmk", 0, {{6, 1}}},
    {"gm6", &file_hint_gm6, [] { return Signature(64, 0, "\x91\xD5\x12\0\x58\2\0\0"sv); }, "gm6", 0, {{5, 3}}},
    {"gmd", &file_hint_gm6, [] { return Signature(64, 0, "\x91\xD5\x12\0\xAE\1\0\0"sv); }, "gmd", 0, {{0, 0x92}}},
    {"hdf", &file_hint_hdf, [] { return Layout(64).Text(0, "\x0E\3\x13\1"sv).Le(4, 9, 4); }, "hdf", 0, {{4, 0}}},
    {"mat",
     &file_hint_mat,
     [] { return Layout(256).Text(0, "MATLAB 5.0").Text(124, "\0\1IM"sv); },
     "mat",
     0,
     {{126, 'i'}}},
    {"mfa", &file_hint_mfa, [] { return Signature(64, 0, "MMF2\4\0\0\0"sv); }, "mfa", 0, {{4, 5}}},
    {"nd2",
     &file_hint_nd2,
     [] { return Signature(64, 16, "ND2 FILE SIGNATURE CHUNK NAME01!Ver3"); },
     "nd2",
     0,
     {{51, 'x'}}},
    {"nds",
     &file_hint_nds,
     [] { return Layout(512).Text(12, "ABCE").Text(192, "\x24\xFF\xAE\x51\x69\x9A"sv); },
     "nds",
     0,
     {{12, 'N'}, {13, 'T'}, {14, 'R'}, {15, 'J'}}},
    {"nes",
     &file_hint_nes,
     [] {
       // The bytes at 4 count 16 KiB program banks and 8 KiB character banks, so the size is 16 +
       // 2 * 16384 + 1 * 8192 = 40976. The layout has to be changed along with them.
       return Layout(40976).Text(0, "NES\x1A"sv).Bytes(4, {2, 1});
     },
     "nes",
     40976,
     {{2, 'T'}}},
    {"pcap", &file_hint_pcap, [] { return Signature(64, 0, "\xD4\xC3\xB2\xA1\2\0"sv); }, "pcp", 0, {{4, 3}}},
    {"pds",
     &file_hint_pds,
     [] { return Signature(64, 0, "\x0C\0\x08\0\0\0\0\0\0\0\0\0\0\2\0\0\4[HEADER]"sv); },
     "pds",
     0,
     {{18, 'h'}}},
    {"plr",
     &file_hint_plr,
     [] { return Signature(1856, 0, "\x0F\x77\x67\xFE\xB1\x4A\xB2\xEF\xFC\x6A\x9B\x4B\x78\x5B\xF4\x56"sv); },
     "plr",
     1856,
     {{15, 0x57}}},
    {"prc", &file_hint_prc, [] { return Layout(128).Text(60, "appl"); }, "prc", 0, {{68, 1}}},
    {"prd",
     &file_hint_prd,
     [] { return Layout(64).Bytes(0, {1}).Text(13, "\xDB\xE4\x40"sv).Text(21, "\xDB\xE4\x40"sv); },
     "prd",
     0,
     {{23, 0x41}}},
    {"pyc", &file_hint_pyc, [] { return Layout(64).Text(0, "\x03\xF3\r\n"sv).Text(8, "c"); }, "pyc", 0, {{9, 1}}},
    {"res",
     &file_hint_res,
     [] { return Signature(64, 0, "\0\0\0\0\x20\0\0\0\xFF\xFF\0\0\xFF\xFF"sv); },
     "res",
     0,
     {{4, 0x21}}},
    {"save", &file_hint_save, [] { return Signature(64, 8, "A\0C\0I\0I\0"sv); }, "save", 0, {{10, 'c'}}},
    {"sgcta", &file_hint_sgcta, [] { return Signature(64, 0, "CamBFile\1\0\0\0\0\0\0\0"sv); }, "sgcta", 0, {{8, 2}}},
    {"torrent", &file_hint_torrent, [] { return Signature(64, 0, "d8:announce35:"); }, "torrent", 0, {{11, ':'}}},
    {"tz", &file_hint_tz, [] { return Signature(64, 0, "TZif2"); }, "tz", 0, {{4, '3'}}},
    {"wee",
     &file_hint_wee,
     [] { return Layout(64).Text(0, "WEEX!\1\0"sv).Text(26, "\nonMetaData"); },
     "wee",
     0,
     {{26, '\r'}}},
    {"wld map",
     &file_hint_wld,
     [] { return Layout(64).Text(1, "\0\0\0relogic"sv).Bytes(11, {1}); },
     "map",
     0,
     {{11, 0}}},
    {"wld", &file_hint_wld, [] { return Layout(64).Text(1, "\0\0\0relogic"sv).Bytes(11, {2}); }, "wld", 0, {{11, 4}}},
    {"wld player",
     &file_hint_wld,
     [] { return Layout(64).Text(1, "\0\0\0relogic"sv).Bytes(11, {3}); },
     "plr",
     0,
     {{4, 'R'}}},
    {"xfi",
     &file_hint_xfi,
     [] { return Signature(64, 16, ", Fuel Air Spark Technologies   "); },
     "xfi",
     0,
     {{18, 'f'}}},
    {"xfs superblock", &file_hint_xfs, Xfs, "xfs", 4096, {{120, 13}}},
    {"xfs allocation group", &file_hint_xfs, [] { return Signature(512, 0, "XAGF\0\0\0\1"sv); }, "xfs", 0, {{7, 2}}},
    {"xfs inode", &file_hint_xfs, [] { return Layout(256).Text(0, "IN").Bytes(4, {2}); }, "xfs", 0, {{4, 1}}},
    {"xpt",
     &file_hint_xpt,
     [] { return Layout(800).Text(0, "XPCOM\nTypeLib\r\n\x1A"sv).Be(20, 800, 4); },
     "xpt",
     800,
     {{5, ' '}}},
    {"xsv", &file_hint_xsv, [] { return Signature(202772, 20, "BLOCKL\xDC\x1D\x64"sv); }, "xsv", 202772, {{26, 0xDD}}},
};

// Empty on purpose: it only carries the row as the test parameter, and its name ties the test body
// to the instantiation below.
class MiscModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

// Gives code outside this file a view of the table, which has internal linkage here; the array is
// static, so the view does not expire.
std::span<const ModuleCase> MiscModuleCases() { return kCases; }

// The empty second argument means that no module in this table is expected to be missing from the
// catalogue, so a record that is dropped from the list fails here.
TEST(MiscModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

// Runs once for each row, so a failure names the module and the other rows still run.
TEST_P(MiscModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

// Row names such as "elf 64-bit little-endian" are not valid test names; CaseName makes one from
// each, and the results have to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Catalogue, MiscModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });
