// Every office and publishing module on a sample: a linearised PDF written by Ghostscript
// (tests/fixtures/carving/make_module_samples.sh), the others crafted from their layouts.

#include "CFileOtherSupport.h"
#include "CFormatIndex.h"
#include "CarvingTestSupport.h"
#include "ModuleCase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

extern const file_hint file_hint_apa, file_hint_chm, file_hint_cm, file_hint_cwk, file_hint_doc, file_hint_dvi,
    file_hint_gp2, file_hint_indd, file_hint_lit, file_hint_max, file_hint_mobi, file_hint_njx, file_hint_nsf,
    file_hint_one, file_hint_pap, file_hint_pdf, file_hint_ps, file_hint_psf, file_hint_pzf, file_hint_pzh,
    file_hint_qxd, file_hint_steuer2014, file_hint_ttf, file_hint_vfb, file_hint_wks, file_hint_wnk, file_hint_woff,
    file_hint_wpd;

namespace {
using namespace std::string_view_literals;

// Text rows that need nothing but a marker use this helper. They expect a size of 0, as no length
// is written anywhere in the bytes.
std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

// Two master pages; the second, newer one holds the length in pages. Its fields lie past the
// first 256 bytes.
std::vector<uint8_t> Indd() {
  // Sixteen bytes, so "DOCUMENT" follows directly at offset 16 of the page and the single byte 1
  // at offset 24.
  const std::string_view guid = "\x06\x06\xed\xf5\xd8\x1d\x46\xe5\xbd\x31\xef\xe7\xfe\x74\xb7\x1d"sv;
  Layout file(16384);
  for (size_t page : {size_t{0}, size_t{4096}}) file.Text(page, guid).Text(page + 16, "DOCUMENT").Bytes(page + 24, {1});
  // The 8-byte numbers at 264 rank the two pages, and 2 beats 1, so the page at 4096 is the newer.
  // Its length of 4 pages agrees with the buffer: 4 * 4096 = 16384. The table still expects no
  // match for this file.
  return file.Le(264, 1, 8).Le(4096 + 264, 2, 8).Le(4096 + 280, 4, 4);
}

// Pads the opening with spaces to exactly 900 bytes, the figure the crafted rows write after "/L",
// so the stated length and the real one agree. An opening longer than 900 bytes would be cut.
std::vector<uint8_t> Pdf(std::string_view start) {
  std::string text(start);
  text.resize(900, ' ');
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A PostScript document that spans several data-check views and ends with its "%%EOF".
std::vector<uint8_t> PostScript() {
  // The sizes are worked out so that the closing mark ends at byte 9000, the size the table
  // expects. The 31 opening bytes and 217 lines of 41 bytes make 8928, and "showpage" with its
  // line feed brings that to 8937.
  std::string text = "%!PS-Adobe-3.0\n%%Title: sample\n";
  while (text.size() < 8900) text += "newpath 10 10 moveto 60 60 lineto stroke\n";
  text += "showpage\n";
  // Pads with 58 spaces here. The text must stay under 8995 bytes before this step, or the resize
  // would cut it instead of filling it.
  text.resize(8995, ' ');
  text += "%%EOF";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Three tables (search range 32, selector 1, range shift 16); the last ends at 1080.
std::vector<uint8_t> TrueType() {
  // The directory starts at 12 with 16 bytes per table: tag at +0, offset at +8, length at +12.
  // For 3 tables the largest power of two is 2, which gives 2 * 16 = 32, selector 1 and 3 * 16 -
  // 32 = 16. The last table runs from 80 for 1000 bytes, hence 1080. The broken variant sets byte
  // 9, the low byte of the selector, to 2.
  return Layout(1080)
      .Bytes(0, {0x00, 0x01, 0x00, 0x00})
      .Be(4, 3, 2)
      .Be(6, 32, 2)
      .Be(8, 1, 2)
      .Be(10, 16, 2)
      .Text(12, "cmap")
      .Be(20, 48, 4)
      .Be(24, 10, 4)
      .Text(28, "glyf")
      .Be(36, 60, 4)
      .Be(40, 17, 4)
      .Text(44, "head")
      .Be(52, 80, 4)
      .Be(56, 1000, 4);
}

// Eleven tables of 100 bytes each after the directory: selector 3, search range 128, range shift 48.
std::vector<uint8_t> ElevenTables() {
  constexpr size_t kTables = 11;
  // The data begins right after the directory: 12 + 16 * 11 = 188. With eleven tables of 100 bytes
  // the file is 1288 bytes long, the size the table expects.
  constexpr size_t kData = 12 + 16 * kTables;
  Layout file(kData + 100 * kTables);
  // The largest power of two within 11 is 8, or 2 to the 3rd, so the search range is 8 * 16 = 128
  // and the range shift 11 * 16 - 128 = 48. The broken variant turns that 48 into 49.
  file.Bytes(0, {0x00, 0x01, 0x00, 0x00}).Be(4, kTables, 2).Be(6, 128, 2).Be(8, 3, 2).Be(10, 48, 2);
  // Offsets run 188, 288 and so on to 1188, so the last table ends at 1288. The tags stay unset,
  // which the expected match tolerates.
  for (size_t i = 0; i < kTables; ++i) file.Be(12 + 16 * i + 8, kData + 100 * i, 4).Be(12 + 16 * i + 12, 100, 4);
  return file;
}

// The buffer has at least 64 bytes even when the stated length is smaller. For Woff(44) the
// expected size is therefore the 44 from the header and not the 64 bytes present. 44 is the length
// of the WOFF header itself, and the broken variant of that row states 43.
std::vector<uint8_t> Woff(uint32_t length) {
  return Layout(std::max<size_t>(length, 64)).Text(0, "wOFF").Text(4, "true").Be(8, length, 4).Be(12, 1, 2);
}

// Both rows state a size of 4000 at offset 20, but the table expects it back just for type 0x0A
// with version 2.1. For type 0x2C with version 3.0 the file is recognised with size 0.
std::vector<uint8_t> Wpd(uint8_t type, uint8_t major, uint8_t minor) {
  return Layout(4000).Bytes(0, {0xFF, 'W', 'P', 'C'}).Le(4, 100, 4).Bytes(8, {1, type, major, minor}).Le(20, 4000, 4);
}

// The two numbers decide the kind together: 18 and 18 give steuer2014, 19 and 19 give steuer2015.
// The broken variants make them differ (18 with 19, 20 with 19), and those must be refused.
std::vector<uint8_t> Steuer(uint32_t first, uint32_t second) {
  return Layout(64).Bytes(0, {0x52, 0x26, 0x53, 0x1A, 0x11, 0x01, 0x01, 0x00}).Le(8, first, 4).Le(12, second, 4);
}

// A row holds the case name, the module, a builder for the bytes, the extension (nullptr where no
// match is expected), the size (0 where none is known) and the {offset, value} bytes that break
// the sample. Breaking a number can take two entries: chm states 2000, and writing 100 and 0 at
// 104 and 105 makes it 100. The psf row stores 1728 and expects 2000, so 272 bytes are added.
// Literals with zero bytes inside need the sv suffix, since a plain C string would end at the
// first zero.
const ModuleCase kCases[] = {
    {"apa", &file_hint_apa, [] { return Signature(64, 8, "com.apa.Document"); }, "apa", 0, {{8, 'C'}}},
    {"chm",
     &file_hint_chm,
     [] { return Layout(2000).Text(0, "ITSF\3\0\0\0\x60\0\0\0\1\0\0\0"sv).Le(104, 2000, 4); },
     "chm",
     2000,
     {{104, 100}, {105, 0}}},
    {"cm", &file_hint_cm, [] { return Signature(64, 0, "fLmC0001"); }, "comicdoc", 0, {{7, '2'}}},
    {"cwk", &file_hint_cwk, [] { return Layout(64).Text(4, "BOBO").Le(20, 256, 2); }, "cwk", 0, {{12, 1}}},
    {"doc not in the list",
     &file_hint_doc,
     [] {
       // The signature alone. The row expects no match because this module is absent from the
       // catalogue's list; MatchDoc below exercises it through an index of its own.
       return Layout(512).Bytes(0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
     },
     nullptr,
     0,
     {}},
    {"dvi", &file_hint_dvi, [] { return Signature(64, 0, "\xf7\2\1\x83\x92\xc0\x1c;\0\0\0\0"sv); }, "dvi", 0, {{3, 0}}},
    {"gp2", &file_hint_gp2, [] { return Signature(64, 0, "GOBE SCOTT/01/02DOC!"); }, "gp2", 0, {{19, '?'}}},
    {"indd reads past the probe", &file_hint_indd, Indd, nullptr, 0, {}},
    {"lit", &file_hint_lit, [] { return Signature(64, 0, "ITOLITLS\1\0\0\0"sv); }, "lit", 0, {{8, 2}}},
    {"max", &file_hint_max, [] { return Signature(64, 0, "ViGFk"); }, "max", 0, {{4, 'K'}}},
    {"mobi", &file_hint_mobi, [] { return Signature(128, 60, "BOOKMOBI"); }, "mobi", 0, {{60, 'b'}}},
    {"njx", &file_hint_njx, [] { return Signature(64, 0, "\4Nj\x0f\0\0NJStar"sv); }, "njx", 0, {{6, 'n'}}},
    {"nsf",
     &file_hint_nsf,
     [] {
       return Layout(64).Bytes(0, {0x1A, 0, 0, 4, 0, 0}).Bytes(16, {0x25, 0x85});
     },
     "nsf",
     0,
     {{17, 0x86}}},
    {"one",
     &file_hint_one,
     [] {
       // The length 1000 sits at offset 196 in little-endian order, so the breaking bytes 199 and
       // 0 make it read 199.
       return Layout(1000)
           .Bytes(0, {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D, 0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3})
           .Le(196, 1000, 4);
     },
     "one",
     1000,
     {{196, 199}, {197, 0}}},
    {"pap", &file_hint_pap, [] { return Signature(64, 0, "PAP1"); }, "pap", 0, {{3, '2'}}},
    {"pdf linearised", &file_hint_pdf, [] { return ReadSample("module-linearised.pdf"); }, "pdf", 4107, {{6, 0x01}}},
    {"pdf linearised crafted",
     &file_hint_pdf,
     [] { return Pdf("%PDF-1.4\n1 0 obj\n<</Linearized 1/L \r\n 900/H[ 500 100]>>\nendobj\n"); },
     "pdf",
     900,
     {{6, '\n'}}},
    {"pdf closed before its length",
     &file_hint_pdf,
     [] { return Pdf("%PDF-1.4\n<</Linearized 1>> /L 900"); },
     "pdf",
     0,
     {{5, '2'}}},
    {"ai", &file_hint_pdf, [] { return Pdf("%PDF-1.5\n%\xe2\xe3\n1 0 obj\n<</Illustrator 1>>"); }, "ai", 0, {{6, 0}}},
    {"ps", &file_hint_ps, PostScript, "ps", 9000, {{2, 'p'}}},
    {"eps", &file_hint_ps, [] { return Signature(64, 0, "%!PS-Adobe-3.0 EPSF-3.0\n"); }, "eps", 0, {{1, '?'}}},
    {"psf", &file_hint_psf, [] { return Layout(2000).Text(12, "PSD5RDOC").Be(28, 1728, 4); }, "psf", 2000, {{12, 'p'}}},
    {"pzf", &file_hint_pzf, [] { return Signature(64, 0, "PCFFGRA4"); }, "pzf", 0, {{7, '5'}}},
    {"pzh never matched",
     &file_hint_pzh,
     [] { return Signature(4096, 2500, "\0\0\1\x38\x2e\x30\0\2\5\3"sv); },
     nullptr,
     0,
     {}},
    {"qxd", &file_hint_qxd, [] { return Signature(64, 0, "XPR3"); }, "qxd", 0, {{3, '4'}}},
    {"qxp", &file_hint_qxd, [] { return Signature(64, 2, "MMXPR3"); }, "qxp", 0, {{2, 'm'}}},
    {"steuer2014", &file_hint_steuer2014, [] { return Steuer(18, 18); }, "steuer2014", 0, {{12, 19}}},
    {"steuer2015", &file_hint_steuer2014, [] { return Steuer(19, 19); }, "steuer2015", 0, {{8, 20}}},
    {"ttf", &file_hint_ttf, TrueType, "ttf", 1080, {{9, 2}}},
    {"ttf of eleven tables", &file_hint_ttf, ElevenTables, "ttf", 1288, {{11, 49}}},
    {"vfb", &file_hint_vfb, [] { return Signature(64, 0, "\x1aWLF10\3\0"sv); }, "vfb", 0, {{6, 4}}},
    {"wks", &file_hint_wks, [] { return Signature(64, 0, "\0\0\2\0\4\4\6\0\x08\0"sv); }, "wks", 0, {{5, 5}}},
    {"wk4", &file_hint_wks, [] { return Signature(64, 0, "\0\0\x1a\0\2\x10\4\0"sv); }, "wk4", 0, {{5, 0x11}}},
    {"wnk", &file_hint_wnk, [] { return Signature(64, 0, "RPKWI\2"sv); }, "wnk", 0, {{5, 3}}},
    {"woff", &file_hint_woff, [] { return Woff(3000); }, "woff", 3000, {{14, 1}}},
    {"woff of the smallest length", &file_hint_woff, [] { return Woff(44); }, "woff", 44, {{11, 43}}},
    {"wpd with its size", &file_hint_wpd, [] { return Wpd(0x0A, 2, 1); }, "wpd", 4000, {{9, 0x0B}}},
    {"wpd with a document start only", &file_hint_wpd, [] { return Wpd(0x2C, 3, 0); }, "wpd", 0, {{10, 5}}},
};

class OfficeModule : public testing::TestWithParam<ModuleCase> {};

// A module list of the compound-file module alone, which the catalogue leaves out.
file_recovery MatchDoc(const std::vector<uint8_t>& file, bool& matched) {
  static const file_hint* const kDocOnly[] = {&file_hint_doc};
  CFormatIndex index;
  index.Build(kDocOnly);
  std::array<uint8_t, kHeaderCheckBytes> probe{};
  // Copies no more than either side holds. A file shorter than the probe leaves the rest of it
  // zero.
  std::memcpy(probe.data(), file.data(), std::min(file.size(), probe.size()));
  file_recovery current{};
  file_recovery candidate{};
  matched = index.Match(probe.data(), current, candidate);
  // Worth reading only when matched is true; otherwise it says nothing about the file.
  return candidate;
}

// Writes the header fields the cases vary, with valid values around them. The sector shift is a
// power of two: 9 means 512-byte sectors, 12 means 4096. The return type is Layout rather than a
// plain vector so that a case can chain further writes, such as a different FAT sector count at
// 44.
Layout CompoundHeader(uint16_t major, uint16_t sectorShift, uint32_t directorySectors) {
  Layout header(512);
  header.Bytes(0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}).Le(24, 0x3E, 2).Le(26, major, 2);
  header.Le(28, 0xFFFE, 2).Le(30, sectorShift, 2).Le(32, 6, 2).Le(40, directorySectors, 4).Le(44, 1, 4);
  return header;
}
}  // namespace

// Placed outside the unnamed namespace so that other test sources can link to it. kCases has
// static storage, so the span stays valid for the whole run.
std::span<const ModuleCase> OfficeModuleCases() { return kCases; }

TEST(OfficeModules, AllInTheCatalogueListButTheOneLeftOut) { ExpectListed(kCases, {&file_hint_doc}); }

TEST_P(OfficeModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

// GoogleTest wants unique parameter names made of letters, digits and underscores. Names such as
// "pdf linearised" contain spaces, so they go through CaseName first.
INSTANTIATE_TEST_SUITE_P(Catalogue, OfficeModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });

TEST(CompoundFileModule, HeaderTestsAndKindsFromTheHeaderBytes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> header;
    const char* ext;  // nullptr: refused
  };
  // Version and sector shift must fit together: 3 with 9, 4 with 12. Version 3 must also state
  // zero directory sectors. The names are plain text put at 100 or beyond, clear of the fields set
  // above. In the "ppt" row "Visio" comes first in the bytes, yet "Power" decides, so position in
  // the header does not settle the kind.
  const Case cases[] = {
      {"version 3, no names", CompoundHeader(3, 9, 0), "doc"},
      {"version 4", CompoundHeader(4, 12, 1), "doc"},
      {"version 4 with 512-byte sectors", CompoundHeader(4, 9, 1), nullptr},
      {"version 3 with directory sectors", CompoundHeader(3, 9, 1), nullptr},
      {"too many FAT sectors", CompoundHeader(3, 9, 0).Le(44, 110, 4), nullptr},
      {"names a workbook", CompoundHeader(3, 9, 0).Text(120, "Workbook"), "xls"},
      {"the earlier name of the search order wins", CompoundHeader(3, 9, 0).Text(100, "Visio").Text(180, "Power"),
       "ppt"},
      {"publisher", CompoundHeader(3, 9, 0).Text(100, "Microsoft Publisher"), "pub"},
  };
  for (const Case& c : cases) {
    bool matched = false;
    const file_recovery match = MatchDoc(c.header, matched);
    EXPECT_EQ(matched, c.ext != nullptr) << c.what;
    // EXPECT_EQ lets the test go on after a mismatch, so both sides are tested before the strings
    // are compared. A refused case has no extension to compare.
    if (matched && c.ext) {
      EXPECT_STREQ(match.extension, c.ext) << c.what;
    }
  }
}

// The same bytes go twice through one bridge. The first call makes them the current match, and the
// second is refused because of that kept state. The fresh bridge accepts them again, which shows
// that the refusal does not come from the bytes.
TEST(OfficeModules, PrintShopHeaderInsideAPrintShopMatchIsRefused) {
  const std::vector<uint8_t> psf = Layout(256).Text(12, "PSD5RDOC").Be(28, 1728, 4);
  CFileOtherSupport bridge;
  bridge.LoadingFile();
  ASSERT_TRUE(bridge.GetComplexFileType(psf.data()));
  EXPECT_FALSE(bridge.GetComplexFileType(psf.data()));
  CFileOtherSupport fresh;
  fresh.LoadingFile();
  EXPECT_TRUE(fresh.GetComplexFileType(psf.data()));
}
