// Every CAD, 3D and design module on a sample: a DXF drawing written by ezdxf
// (tests/fixtures/carving/make_record_samples.sh), the others crafted from their layouts (no
// Debian tool writes a binary STL whose header marks it as one).

#include "CarvingTestSupport.h"
#include "ModuleCase.h"

#include <gtest/gtest.h>

#include <algorithm>

// Builds a small byte image for each row of a table and hands it to the shared module check, with
// the extension and size it should yield and the byte edits that should spoil it. The builders at
// the top write the layouts that need arithmetic; the rows write the rest in place. The same table
// serves the list test, the per-row test and, through CadModuleCases(), the scan over the whole
// catalogue. Samples are built anew on each call, so rows share no buffer.
extern const file_hint file_hint_3dm, file_hint_afdesign, file_hint_amd, file_hint_asm, file_hint_binvox,
    file_hint_blend, file_hint_c4d, file_hint_catdrawing, file_hint_cdt, file_hint_che, file_hint_drw, file_hint_dst,
    file_hint_dwg, file_hint_dxf, file_hint_fh10, file_hint_fh5, file_hint_frm, file_hint_hm, file_hint_lxo,
    file_hint_mb, file_hint_mcd, file_hint_mfg, file_hint_mk5, file_hint_msa, file_hint_pcb, file_hint_plt,
    file_hint_prt, file_hint_skd, file_hint_skp, file_hint_stl, file_hint_studio, file_hint_tph, file_hint_z2d,
    file_hint_zcode, file_hint_zpr;

namespace {
using namespace std::string_view_literals;

// Callers whose text holds NULs pass a literal with the sv suffix: a plain literal would be
// measured only up to its first NUL, and the zeros that belong to the signature would be lost.
std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

// A Blender file: the header, two blocks of 1000 and 2000 data bytes, the end block, then bytes
// that are no block.
std::vector<uint8_t> Blend(bool wide, bool little) {
  const size_t header = wide ? 24 : 20;
  Layout file(4000);
  file.Text(0, "BLENDER").Text(7, wide ? "-" : "_").Text(8, little ? "v" : "V").Text(9, "279");
  size_t at = 12;
  for (const uint64_t data : {1000, 2000}) {
    file.Text(at, "DATA");
    if (little)
      file.Le(at + 4, data, 4);
    else
      file.Be(at + 4, data, 4);
    // The stored length leaves out the block's own header, so both are added. With 20-byte headers
    // the blocks start at 12 and 1032 and ENDB at 3052; with 24-byte ones at 12, 1036 and 3060.
    at += header + data;
  }
  // The end block counts with its header, so the expected sizes are 3052 + 20 = 3072 and 3060 + 24
  // = 3084. The 0xEE tail up to 4000 must not be counted.
  return file.Text(at, "ENDB").Fill(at + header, 4000 - at - header, 0xEE);
}

// A Tajima header: the stitch count as text at 23, then 3 bytes a stitch.
std::vector<uint8_t> Dst(std::string_view count, size_t size) {
  // The count has to be 7 characters long to fill 23 to 29, up to the carriage return at 30. For
  // 200 stitches the expected size is 512 + 3 * 200 = 1112; without digits it is 512 alone.
  return Layout(size).Text(0, "LA:sample").Text(19, "\rST:").Text(23, count).Text(30, "\rCO:  1");
}

// A DXF whose end group's line feed lies at the given offset.
std::vector<uint8_t> Dxf(size_t lineFeed) {
  Layout file(lineFeed + 200);
  file.Fill(0, lineFeed + 200, ' ').Text(0, "  0\nSECTION\n  2\nENTITIES\n");
  // The text starts 10 bytes early so that the line feed after its "  0" falls on lineFeed. EOF
  // then takes the next three bytes, which makes the size lineFeed + 4: 3004 for 3000. With 4094,
  // EOF lies at 4095 to 4097 and so straddles offset 4096.
  return file.Text(lineFeed - 10, "ENDSEC\n  0\nEOF\n");
}

std::vector<uint8_t> Iff(std::string_view form, std::string_view type, uint32_t length) {
  // The length leaves out the first 8 bytes, so 992 stands for a file of 1000. The floor of 64
  // keeps room for the type at 8 to 11 even when the length is 2, a row that must be refused.
  return Layout(std::max<size_t>(length + 8, 64)).Text(0, form).Be(4, length, 4).Text(8, type);
}

// A binary STL whose header is "solid ", a name to 63, a NUL at 64 and blanks to 79.
std::vector<uint8_t> Stl(uint32_t triangles) {
  // Triangles take 50 bytes each after the 80-byte header and the 4-byte count, so two give 84 +
  // 100 = 184. The last 30 bytes lie outside the model.
  Layout file(84 + 50 * triangles + 30);
  file.Text(0, "solid ").Fill(6, 58, 'n').Fill(65, 15, ' ').Le(80, triangles, 4);
  return file.Fill(84 + 50 * triangles, 30, 0x11);
}

// Five byte pairs stand 8 bytes apart, from 40 to 72. The row's edit changes only the last pair,
// from 0xB7 to 0xB8, so a check that stopped at an earlier pair would fail the test.
std::vector<uint8_t> Z2d() {
  return Layout(128)
      .Bytes(40, {0xC3, 0x40})
      .Bytes(48, {0xC3, 0x40})
      .Bytes(56, {0xBF, 0x40})
      .Bytes(64, {0xBF, 0x40})
      .Bytes(72, {0xB7, 0x40});
}

// The real DXF ends with its "EOF" line; the size stops after "EOF", before the last line feed.
std::vector<uint8_t> RealDxf() { return ReadSample("module.dxf"); }

// A row holds the name, the module's hint, the sample, the extension, the size, and the edits as
// offset and new byte. A null extension means that the sample must be refused, and size 0 that the
// file is recognised without a size. A hint may have several rows, as some modules report several
// extensions: amd also gives atd, att and amt.
const ModuleCase kCases[] = {
    {"3dm",
     &file_hint_3dm,
     [] { return Signature(64, 0, "3D Geometry File Format         5"); },
     "3dm",
     0,
     {{32, 'x'}}},
    {"3dm of blanks only",
     &file_hint_3dm,
     [] { return Layout(256).Fill(0, 256, ' ').Text(0, "3D Geometry File Format "); },
     nullptr,
     0,
     {}},
    {"afdesign",
     &file_hint_afdesign,
     [] {
       return Layout(64).Bytes(0, {0x00, 0xFF, 'K', 'A'}).Text(8, "nsrP").Le(32, 4096, 8);
     },
     "afdesign",
     0,
     {{8, 'N'}}},
    {"amd", &file_hint_amd, [] { return Signature(64, 0, "Licom-APS File V2.01"); }, "amd", 0, {{6, '_'}}},
    {"amd of atd", &file_hint_amd, [] { return Signature(64, 0, "Licom-APS File V1.19"); }, "atd", 0, {{0, 'l'}}},
    {"amd of att", &file_hint_amd, [] { return Signature(64, 0, "Licom-APS Tool File  1.08"); }, "att", 0, {{10, 't'}}},
    {"amd of amt", &file_hint_amd, [] { return Signature(64, 0, "Licom-APS Tool File  2.00"); }, "amt", 0, {{10, 't'}}},
    {"asm", &file_hint_asm, [] { return Signature(64, 0, "#UGC:2 ASSEMBLY 1234"); }, "asm", 0, {{17, 0x01}}},
    {"binvox",
     &file_hint_binvox,
     [] { return Signature(64, 0, "#binvox 1\ndim 32 32 32\n"); },
     "binvox",
     0,
     {{1, 'B'}}},
    {"blend", &file_hint_blend, [] { return Blend(false, true); }, "blend", 3072, {{7, 'x'}}},
    {"blend of 8-byte pointers, big-endian",
     &file_hint_blend,
     [] { return Blend(true, false); },
     "blend",
     3084,
     {{7, '.'}}},
    {"c4d", &file_hint_c4d, [] { return Signature(64, 0, "QC4DC4D6"); }, "c4d", 0, {{7, '5'}}},
    {"catdrawing", &file_hint_catdrawing, [] { return Signature(64, 0, "V5_CFV2\0\0"sv); }, "catdrawing", 0, {{8, 1}}},
    {"cdt", &file_hint_cdt, [] { return Signature(64, 12, "CONCEPT"); }, "cdt", 0, {{12, 'c'}}},
    {"cdt of cdd",
     &file_hint_cdt,
     [] { return Layout(64).Bytes(0, {0xEF}).Text(12, "CONCEPT"); },
     "cdd",
     0,
     {{18, 't'}}},
    {"cdt of cdl",
     &file_hint_cdt,
     [] { return Layout(64).Bytes(0, {0xEE}).Text(12, "CONCEPT"); },
     "cdl",
     0,
     {{18, 't'}}},
    {"che", &file_hint_che, [] { return Signature(64, 0, "Compucon EOS Design File"); }, "che", 0, {{0, 'c'}}},
    {"drw", &file_hint_drw, [] { return Signature(64, 0, "#UGC:2 DRAWING abc"); }, "drw", 0, {{15, 0x7F}}},
    {"dst", &file_hint_dst, [] { return Dst("    200", 1400); }, "dst", 1112, {{31, 'x'}}},
    {"dst without digits", &file_hint_dst, [] { return Dst("   none", 1000); }, "dst", 512, {{0, 'l'}}},
    {"dwg", &file_hint_dwg, [] { return Signature(64, 0, "AC1018\0\0\0\0\0"sv); }, "dwg", 0, {{10, 1}}},
    {"dwg of an unlisted version",
     &file_hint_dwg,
     [] { return Signature(64, 0, "AC1019\0\0\0\0\0"sv); },
     nullptr,
     0,
     {}},
    {"dxf", &file_hint_dxf, [] { return Dxf(3000); }, "dxf", 3004, {{3, '1'}}},
    {"dxf with its end across the view's middle", &file_hint_dxf, [] { return Dxf(4094); }, "dxf", 4098, {{4, 's'}}},
    {"dxf written by ezdxf", &file_hint_dxf, RealDxf, "dxf", RealDxf().size() - 1, {{4, 's'}}},
    {"fh10",
     &file_hint_fh10,
     [] {
       return Layout(64)
           .Bytes(0, {0x1C, 0x01, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1C, 0x01, 0x14, 0x00, 0x02, 0x00,
                      0x14, 0x1C, 0x01, 0x16, 0x00, 0x02, 0x00, 0x08, 0x1C, 0x01, 0x1E, 0x00, 0x0A})
           .Text(26, "FreeHand10");
     },
     "fh1",
     0,
     {{35, '1'}}},
    {"fh5",
     &file_hint_fh5,
     [] {
       // 9000 is 0x2328, stored as 00 00 23 28 at 8 to 11. The row's two edits turn the field into
       // 11; clearing byte 10 alone would leave 40.
       return Layout(64).Text(0, "AGD1").Bytes(4, {0xBE, 0xB8, 0xBB, 0xCE}).Be(8, 9000, 4);
     },
     "fh5",
     0,
     {{10, 0}, {11, 11}}},
    {"frm", &file_hint_frm, [] { return Signature(64, 0, "#UGC:2 DWGFORM abc"); }, "frm", 0, {{17, 0x80}}},
    {"hm",
     &file_hint_hm,
     [] {
       return Layout(64).Bytes(10, {0x14, 0x40, 0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x0B, 0xED});
     },
     "hm",
     0,
     {{0, 1}}},
    {"lxo of lwo", &file_hint_lxo, [] { return Iff("FORM", "LWO2", 992); }, "lwo", 1000, {{9, 'Y'}}},
    {"lxo", &file_hint_lxo, [] { return Iff("FORM", "LXOB", 2992); }, "lxo", 3000, {{10, 'B'}}},
    {"lxo of size 2", &file_hint_lxo, [] { return Iff("FORM", "LWO2", 2); }, nullptr, 0, {}},
    {"mb",
     &file_hint_mb,
     [] { return Layout(2000).Text(0, "FOR4").Be(4, 1992, 4).Text(8, "MayaFOR4"); },
     "mb",
     2000,
     {{0, 'X'}}},
    {"mb of mp", &file_hint_mb, [] { return Layout(64).Text(0, "FOR4").Text(8, "MPLEFOR4"); }, "mp", 0, {{3, '8'}}},
    {"mcd", &file_hint_mcd, [] { return Signature(64, 14, "VectorWorks"); }, "mcd", 0, {{1, 1}}},
    {"mfg", &file_hint_mfg, [] { return Signature(64, 0, "#UGC:2 MFG_ASSEM"); }, "mfg", 0, {{7, 'm'}}},
    {"mk5",
     &file_hint_mk5,
     [] {
       return Layout(64).Bytes(0, {0x36, 0xFF, 0xFF, 0xFF}).Le(28, 0x461C4000, 4);
     },
     "mk5",
     0,
     {{28, 1}}},
    {"msa",
     &file_hint_msa,
     [] {
       return Layout(3000).Bytes(0, {0xFC, 0xFF, 0xFF, 0xFF}).Le(4, 2500, 4).Bytes(19, {0x40});
     },
     "msa",
     2500,
     {{19, 0x41}}},
    {"pcb",
     &file_hint_pcb,
     [] {
       // The literal is split because a hex escape takes every hex digit that follows: joined,
       // \x0A and the letter d would be read as one escape. The d belongs at 5, where the edit
       // changes it.
       return Signature(64, 0,
                        "Dsg\0\x0A"
                        "d\x0A\0"sv);
     },
     "pcb",
     0,
     {{5, 'D'}}},
    {"plt",
     &file_hint_plt,
     [] { return Signature(64, 2, "Gerber Scientific Products GRAPHIX ADVANTAGE"); },
     "plt",
     0,
     {{2, 'g'}}},
    {"prt", &file_hint_prt, [] { return Signature(64, 0, "#UGC:2 PART "); }, "prt", 0, {{11, '_'}}},
    {"skd", &file_hint_skd, [] { return Signature(64, 0, "AutoSketch drawing database\r\n"); }, "skd", 0, {{28, ' '}}},
    {"skp",
     &file_hint_skp,
     [] {
       return Layout(64).Bytes(0, {0xFF, 0xFE, 0xFF, 0x0E}).Text(4, "S\0k\0e\0t\0c\0h\0U\0p\0 \0M\0o\0d\0e\0l\0"sv);
     },
     "skp",
     0,
     {{6, 'K'}}},
    {"stl", &file_hint_stl, [] { return Stl(2); }, "stl", 184, {{70, 'x'}}},
    {"studio",
     &file_hint_studio,
     [] { return Layout(1200).Text(0, "silhouette04;").Le(14, 1000, 4); },
     "studio",
     1077,
     {{0, 'S'}}},
    {"tph", &file_hint_tph, [] { return Signature(64, 0, "#UGC:2 MFG_TOOL_PATH abc"); }, "tph", 0, {{23, '\t'}}},
    {"z2d", &file_hint_z2d, Z2d, "z2d", 0, {{72, 0xB8}}},
    {"zcode", &file_hint_zcode, [] { return Signature(64, 0, "ZCode\0\0\0"sv); }, "zcode", 0, {{7, 1}}},
    {"zpr", &file_hint_zpr, [] { return Layout(128).Text(0, "ZBrush File.").Text(76, "RPZ"); }, "zpr", 0, {{77, 'p'}}},
};

class CadModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

std::span<const ModuleCase> CadModuleCases() { return kCases; }

TEST(CadModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

TEST_P(CadModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

// Rows become separate tests, so one failing sample does not hide the others. googletest rejects
// repeated names here, so a new row needs a name that CaseName keeps distinct.
INSTANTIATE_TEST_SUITE_P(Catalogue, CadModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });
