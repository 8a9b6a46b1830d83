// Every image module on a sample: real files where ImageMagick writes the format
// (tests/fixtures/carving/make_module_samples.sh: fits, pcx, tif, jpg), else crafted from the
// format's layout.

#include "CarvingTestSupport.h"
#include "CFileOtherSupport.h"
#include "ModuleCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

// rw2 is declared although the catalogue leaves it out, because its row and the list test below
// both need the record.
extern const file_hint file_hint_abr, file_hint_acb, file_hint_ado, file_hint_asl, file_hint_bpg, file_hint_cam,
    file_hint_crw, file_hint_csh, file_hint_dcm, file_hint_djv, file_hint_dpx, file_hint_dsc, file_hint_emf,
    file_hint_fits, file_hint_icc, file_hint_icns, file_hint_info, file_hint_jpg, file_hint_mrw, file_hint_oci,
    file_hint_pct, file_hint_pcx, file_hint_pnm, file_hint_psp, file_hint_qkt, file_hint_raf, file_hint_raw,
    file_hint_rdc, file_hint_rw2, file_hint_sit, file_hint_spe, file_hint_tiff, file_hint_tpl, file_hint_wmf,
    file_hint_wpb, file_hint_x3f, file_hint_x3i, file_hint_xcf, file_hint_xv;

namespace {
using namespace std::string_view_literals;

std::vector<uint8_t> Real(const char* name) { return ReadSample(name); }

// Adobe brush: "8BIM" blocks from offset 4, the first one's length at 12.
std::vector<uint8_t> Abr() {
  // A block is a 12-byte head (two four-letter tags and a length) plus its data, so the next one
  // starts at 4 + 12 + 40 = 56, then 56 + 12 + 100 = 168, then 168 + 12 + 20 = 200. The last ends
  // at 200 + 12 + 300 = 512, the size of the sample, so a changed length has to move the blocks
  // after it.
  return Layout(512)
      .Bytes(0, {0x00, 0x06, 0x00, 0x02})
      .Text(4, "8BIMsamp")
      .Be(12, 40, 4)
      .Text(56, "8BIMpatt")
      .Be(64, 100, 4)
      .Text(168, "8BIMdesc")
      .Be(176, 20, 4)
      .Text(200, "8BIMphry")
      .Be(208, 300, 4);
}

// The length is stored with the high bit marking that another group follows: 0x87 gives 7, 0x68
// gives 104, and 7 * 128 + 104 = 1000. With the 10 bytes before the data that makes 1010.
std::vector<uint8_t> Bpg() {
  // width 16, height 12, picture length 1000 (two 7-bit groups): data from offset 10.
  return Layout(1010).Bytes(0, {'B', 'P', 'G', 0xFB, 0x00, 0x00, 0x10, 0x0C, 0x87, 0x68}).Fill(10, 1000, 0x5A);
}

// The tag's spelling gives the byte order, and the size at 16 has to be written in the same order.
// Both variants state 2048, the true length of the sample.
std::vector<uint8_t> Dpx(bool bigEndian) {
  Layout file(2048);
  file.Text(0, bigEndian ? "SDPX" : "XPDS").Text(8, "V1.0").Fill(768, 1280, 0x33);
  return bigEndian ? file.Be(16, 2048, 4) : file.Le(16, 2048, 4);
}

// A header, one record of 1016 bytes, then the end-of-file record, unless its size is broken.
std::vector<uint8_t> Emf(uint32_t lastRecord = 20) {
  // The size is found by going from record to record: 108 for the header, 108 + 1016 = 1124, and
  // 1124 + 20 = 1144 after the closing record of type 14. When lastRecord is not acceptable, the
  // file is expected to end where that record starts, at 1124.
  return Layout(1144)
      .Le(0, 1, 4)
      .Le(4, 108, 4)
      .Text(40, " EMF")
      .Le(44, 0x10000, 4)
      .Le(48, 144, 4)
      .Le(108, 0x4C, 4)
      .Le(112, 1016, 4)
      .Le(1124, 14, 4)
      .Le(1128, lastRecord, 4);
}

// A JPEG whose APP2 segment holds a multi-picture index of two pictures: the second, at 3000
// from the index's byte-order mark (file offset 10), is 1000 bytes long.
std::vector<uint8_t> JpgWithPictureIndex() {
  // Offsets in the index count from the mark at 10. The directory is at 10 + 8 = 18 and holds
  // three 12-byte entries; the last one points to the picture table at 10 + 50 = 60. Its 16-byte
  // rows keep a length at +4 and an offset at +8, so the second row's values are at 80 and 84. The
  // file ends at 10 + 3000 + 1000 = 4010. The segment itself ends at 4 + 96 = 100, where the scan
  // marker has to stand.
  return Layout(4010)
      .Bytes(0, {0xFF, 0xD8, 0xFF, 0xE2})
      .Be(4, 96, 2)
      .Text(6, "MPF\0MM\0*"sv)
      .Be(14, 8, 4)
      .Be(18, 3, 2)
      .Be(20, 0xB000, 2)
      .Be(22, 7, 2)
      .Be(24, 4, 4)
      .Text(28, "0100")
      .Be(32, 0xB001, 2)
      .Be(34, 4, 2)
      .Be(36, 1, 4)
      .Be(40, 2, 4)
      .Be(44, 0xB002, 2)
      .Be(46, 7, 2)
      .Be(48, 32, 4)
      .Be(52, 50, 4)
      .Be(64, 2000, 4)
      .Be(80, 1000, 4)
      .Be(84, 3000, 4)
      .Bytes(100, {0xFF, 0xDA, 0x00, 0x08})
      .Bytes(4008, {0xFF, 0xD9});
}

// A JPEG whose comment pushes the start of scan past the first 256 bytes.
std::vector<uint8_t> JpgWithLateScan() {
  // The comment's length 0x012C is 300 and counts from offset 4, so the scan marker belongs at
  // 304. The module is expected to refuse the file, as the marker is out of the probe's reach.
  return Layout(1024).Bytes(0, {0xFF, 0xD8, 0xFF, 0xFE, 0x01, 0x2C}).Bytes(304, {0xFF, 0xDA}).Bytes(1022, {0xFF, 0xD9});
}

std::vector<uint8_t> Icc() {
  return Layout(2000).Be(0, 2000, 4).Text(4, "lcms").Text(12, "mntrRGB XYZ ").Text(36, "acsp");
}

// The element's length includes its own 8-byte head: it starts at 8, and 8 + 2992 = 3000 agrees
// with the total in the file header.
std::vector<uint8_t> Icns() { return Layout(3000).Text(0, "icns").Be(4, 3000, 4).Text(8, "is32").Be(12, 2992, 4); }

// The header block starts after 8 bytes, so the picture begins at 8 + 56 = 64 and ends at 64 +
// 3000 = 3064. Rows, columns and bits must be changed together with the layout's size.
std::vector<uint8_t> Mrw() {
  // 40 rows x 50 columns x 12 bits = 3000 bytes of picture after the 56-byte header block.
  return Layout(3064)
      .Bytes(0, {0x00, 'M', 'R', 'M'})
      .Be(4, 56, 4)
      .Bytes(8, {0x00, 'P', 'R', 'D'})
      .Be(24, 40, 2)
      .Be(26, 50, 2)
      .Bytes(32, {12});
}

// The data block fills 64 to 1063, and the closing mark stands right behind it at 1064. The
// expected size of 1072 counts 8 bytes for that last block.
std::vector<uint8_t> Oci() {
  return Layout(1072).Text(0, "OPIM0").Text(56, "OBLK").Le(60, 1000, 4).Fill(64, 1000, 0x41).Text(1064, "OEND");
}

// A block has a 10-byte head with its length at +6. The first ends at 36 + 10 + 50 = 96, where the
// second starts, and that one ends at 96 + 10 + 1000 = 1106. The same layout with major 3 is still
// recognised, but no size is expected for it.
std::vector<uint8_t> Psp(uint16_t major) {
  return Layout(1106)
      .Text(0, "Paint Shop Pro Image File\n\x1a")
      .Le(32, major, 2)
      .Bytes(36, {0x7E, 'B', 'K', 0x00})
      .Le(42, 50, 4)
      .Bytes(96, {0x7E, 'B', 'K', 0x00})
      .Le(102, 1000, 4);
}

// Two pairs of offset and length: 108 + 100 = 208 and 208 + 1000 = 1208. The later end gives the
// size, and only for version "01"; with "00" the table expects the file to be recognised without a
// size.
std::vector<uint8_t> Raf(const char* version) {
  return Layout(1208)
      .Text(0, "FUJIFILMCCD-RAW 0201FF383501")
      .Text(60, version)
      .Be(84, 108, 4)
      .Be(88, 100, 4)
      .Be(92, 208, 4)
      .Be(96, 1000, 4);
}

// The size at 6 is in 16-bit words, so 1000 stands for 2000 bytes.
std::vector<uint8_t> Wmf() {
  return Layout(2000).Bytes(0, {0x01, 0x00, 0x09, 0x00, 0x00, 0x03}).Le(6, 1000, 4).Le(10, 1, 2).Le(12, 20, 4);
}

// Takes a string_view so that zero bytes inside a signature survive. A row whose bytes include \0
// needs the sv suffix, as a plain literal would be cut at the first zero.
std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

// A row holds a name, the module's record, the sample, the expected extension (null when it must
// be refused), the expected size (0 when none is known) and the bytes to overwrite so that the
// module refuses the sample. In the little-endian dpx row the size 2048 is stored as 00 08 00 00
// at 16; writing 0x12 and 0 turns it into 18. The third broken emf size, 1048580, is 1 MiB + 4:
// still a multiple of four, so only the upper limit can reject it.
const ModuleCase kCases[] = {
    {"abr", &file_hint_abr, Abr, "abr", 512, {{56, 'X'}}},
    {"acb", &file_hint_acb, [] { return Signature(64, 0, "8BCB\0\1\x0b"sv); }, "acb", 0, {{3, 'X'}}},
    {"ado", &file_hint_ado, [] { return Layout(64).Bytes(1, {1}).Text(44, "\5Black\0\0"sv); }, "ado", 0, {{1, 2}}},
    {"asl", &file_hint_asl, [] { return Signature(64, 0, "\0\0028BSL\0\3\0"sv); }, "asl", 0, {{2, 'X'}}},
    {"bpg", &file_hint_bpg, Bpg, "bpg", 1010, {{6, 0x00}}},
    {"cam", &file_hint_cam, [] { return Signature(64, 0, "\x07 MM"sv); }, "cam", 0, {{1, 'X'}}},
    {"crw", &file_hint_crw, [] { return Signature(64, 0, "II\x1a\0\0\0HEAPCCDR"sv); }, "crw", 0, {{6, 'X'}}},
    {"csh", &file_hint_csh, [] { return Signature(64, 0, "cush\0\0\0\2\0\0"sv); }, "csh", 0, {{0, 'X'}}},
    {"dcm", &file_hint_dcm, [] { return Signature(256, 128, "DICM\2\0\0\0UL"sv); }, "dcm", 0, {{128, 'X'}}},
    {"djv",
     &file_hint_djv,
     [] { return Layout(3000).Text(0, "AT&TFORM").Be(8, 2988, 4).Text(12, "DJVU"); },
     "djv",
     3000,
     {{8, 0xFF}}},
    {"dpx big-endian", &file_hint_dpx, [] { return Dpx(true); }, "dpx", 2048, {{8, 'X'}}},
    {"dpx little-endian", &file_hint_dpx, [] { return Dpx(false); }, "dpx", 2048, {{16, 0x12}, {17, 0}}},
    {"dsc never matched", &file_hint_dsc, [] { return Signature(1024, 588, "MLT"); }, nullptr, 0, {}},
    {"emf", &file_hint_emf, [] { return Emf(); }, "emf", 1144, {{0, 2}}},
    // A record of a wrong size ends the file before it.
    {"emf record of 7 bytes", &file_hint_emf, [] { return Emf(7); }, "emf", 1124, {{58, 1}}},
    {"emf record not of whole words", &file_hint_emf, [] { return Emf(22); }, "emf", 1124, {{48, 87}, {49, 0}}},
    {"emf record over 1 MiB", &file_hint_emf, [] { return Emf(1048580); }, "emf", 1124, {{4, 50}}},
    {"fits", &file_hint_fits, [] { return Real("module.fits"); }, "fts", 5760, {{0, 'X'}}},
    {"icc", &file_hint_icc, Icc, "icc", 2000, {{10, 1}}},
    {"icns", &file_hint_icns, Icns, "icns", 3000, {{8, 'X'}}},
    {"info",
     &file_hint_info,
     [] { return Signature(64, 0, "zbex\4\0\0L\0\0\0\0\0\2\0\0\0\4\0\0"sv); },
     "info",
     0,
     {{4, 5}}},
    {"jpg", &file_hint_jpg, [] { return Real("module.jpg"); }, "jpg", 1016, {{2, 0x00}}},
    {"jpg with a multi-picture index", &file_hint_jpg, JpgWithPictureIndex, "jpg", 4010, {{101, 0xDB}}},
    {"jpg with its scan past the probe", &file_hint_jpg, JpgWithLateScan, nullptr, 0, {}},
    {"mrw", &file_hint_mrw, Mrw, "mrw", 3064, {{9, 'X'}}},
    {"oci", &file_hint_oci, Oci, "oci", 1072, {{56, 'x'}}},
    {"pct never matched", &file_hint_pct, [] { return Signature(1024, 522, "\0\021\2\xff\x0c\0"sv); }, nullptr, 0, {}},
    {"pcx", &file_hint_pcx, [] { return Real("module.pcx"); }, "pcx", 0, {{1, 1}}},
    {"pnm ppm", &file_hint_pnm, [] { return Signature(64, 0, "P6\n# made\n8 6\n255\n"); }, "ppm", 0, {{5, 1}}},
    {"pnm pgm", &file_hint_pnm, [] { return Signature(64, 0, "P2\n# made\n8 6\n255\n"); }, "pgm", 0, {{6, 0x7F}}},
    {"pnm pbm", &file_hint_pnm, [] { return Signature(64, 0, "P4\n# made\n8 6\n"); }, "pbm", 0, {{2, ' '}}},
    {"psp", &file_hint_psp, [] { return Psp(5); }, "psp", 1106, {{36, 0}}},
    {"psp before version 4", &file_hint_psp, [] { return Psp(3); }, "psp", 0, {{38, 'X'}}},
    {"qkt", &file_hint_qkt, [] { return Signature(64, 0, "qktk\0\0\0\x08"sv); }, "qkt", 0, {{7, 9}}},
    {"raf", &file_hint_raf, [] { return Raf("01"); }, "raf", 1208, {{87, 0x05}}},
    {"raf of another version", &file_hint_raf, [] { return Raf("00"); }, "raf", 0, {{0, 'X'}}},
    {"raw", &file_hint_raw, [] { return Signature(64, 25, "ARECOYK"); }, "raw", 0, {{25, 'X'}}},
    {"rdc", &file_hint_rdc, [] { return Signature(64, 0, "DSC-Image"); }, "rdc", 0, {{3, 'X'}}},
    {"rw2 not in the list", &file_hint_rw2, [] { return Layout(64).Text(0, "IIU"sv).Le(4, 24, 4); }, nullptr, 0, {}},
    {"sit", &file_hint_sit, [] { return Signature(64, 0, "7100 3.3D 7100"); }, "sit", 0, {{5, 'X'}}},
    {"spe never matched", &file_hint_spe, [] { return Signature(4096, 2996, "\x67\x45\x23\x01"); }, nullptr, 0, {}},
    {"tiff", &file_hint_tiff, [] { return Real("module.tif"); }, "tif", 0, {{4, 4}, {5, 0}, {6, 0}, {7, 0}}},
    {"tiff big-endian", &file_hint_tiff, [] { return Layout(64).Text(0, "MM\0*"sv).Be(4, 8, 4); }, "tif", 0, {{7, 7}}},
    {"tpl", &file_hint_tpl, [] { return Signature(64, 0, "8BTP\0\0\0"sv); }, "tpl", 0, {{3, 'X'}}},
    {"wmf", &file_hint_wmf, Wmf, "wmf", 2000, {{10, 0}}},
    {"wmf placeable", &file_hint_wmf, [] { return Signature(64, 0, "\xd7\xcd\xc6\x9a\0\0"sv); }, "wmf", 0, {{16, 1}}},
    {"wpb", &file_hint_wpb, [] { return Signature(64, 0, "WPB2\0\0\0\0"sv); }, "wpb", 0, {{4, 1}}},
    {"x3f",
     &file_hint_x3f,
     [] { return Layout(64).Text(0, "FOVb").Le(28, 100, 4).Le(32, 80, 4).Le(36, 90, 4); },
     "x3f",
     0,
     {{36, 45}}},
    {"x3i", &file_hint_x3i, [] { return Signature(64, 0, "FOVi\0\0\1\0"sv); }, "x3i", 0, {{6, 2}}},
    {"xcf",
     &file_hint_xcf,
     [] { return Layout(64).Text(0, "gimp xcf v002").Le(14, 20, 4).Le(18, 10, 4).Be(22, 1, 4); },
     "xcf",
     0,
     {{13, 'x'}}},
    {"xv", &file_hint_xv, [] { return Signature(64, 0, "P7 332\n#XVVERSION"); }, "xv", 0, {{7, 1}}},
};

class ImageModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

// The span looks into the static table, so it stays valid for the whole run and must not be used
// to change rows.
std::span<const ModuleCase> ImageModuleCases() { return kCases; }

// The second argument names the records that have a row here but must be absent from the
// catalogue.
TEST(ImageModules, AllInTheCatalogueListButTheOneLeftOut) { ExpectListed(kCases, {&file_hint_rw2}); }

TEST_P(ImageModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

// GoogleTest takes only letters, digits and underscores in a test name, and row names have spaces
// and hyphens, so CaseName has to convert them. Two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Catalogue, ImageModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });

namespace {
// A header found while another match is current: some belong to the current file.
struct SecondHeader {
  const char* what;
  std::function<std::vector<uint8_t>()> first;  // empty: no current match
  std::function<std::vector<uint8_t>()> second;
  const char* ext;  // nullptr: refused
};

// An XMP packet first, then the scan.
std::vector<uint8_t> JpgWithXmp() {
  // The segment's length 0x20 counts from offset 4, so the scan marker has to be at 4 + 32 = 36.
  return Layout(256)
      .Bytes(0, {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20})
      .Text(6, "http://ns.adobe.com/xap/1.0/")
      .Bytes(36, {0xFF, 0xDA});
}

std::vector<uint8_t> RafTiffWrapper() {
  // A little-endian TIFF header whose directory is at 8, with a single entry of tag 0xF000 and
  // type 13. The table uses the same bytes alone and after a raf, with opposite results.
  return Layout(64).Bytes(0,
                          {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF0, 0x0D, 0x00, 0x01});
}

// The pairs show that the refusal depends on the current match and not on the bytes: the XMP
// header is a jpg by itself and refused within one, and the same tif is refused after a jpg but
// accepted after a pcx.
const SecondHeader kSecondHeaders[] = {
    {"xmp jpg alone", {}, JpgWithXmp, "jpg"},
    {"xmp jpg in a jpg", [] { return Real("module.jpg"); }, JpgWithXmp, nullptr},
    {"small jpg in a jpg", [] { return Real("module.jpg"); }, [] { return Real("module.jpg"); }, nullptr},
    {"tiff in a jpg", [] { return Real("module.jpg"); }, [] { return Real("module.tif"); }, nullptr},
    {"raf's tiff wrapper in a raf", [] { return Raf("01"); }, RafTiffWrapper, nullptr},
    {"raf's tiff wrapper alone", {}, RafTiffWrapper, "tif"},
    {"tiff after a pcx", [] { return Real("module.pcx"); }, [] { return Real("module.tif"); }, "tif"},
};
}  // namespace

TEST(ImageModules, SecondHeaderInsideTheCurrentMatch) {
  for (const SecondHeader& c : kSecondHeaders) {
    // The current match lives in the bridge, so a new one for each row keeps the previous row from
    // deciding this one.
    CFileOtherSupport bridge;
    bridge.LoadingFile();
    std::array<uint8_t, kScanProbeBytes> probe{};
    if (c.first) {
      const auto first = c.first();
      // Samples may be shorter or longer than the probe; the copy takes the smaller length, and
      // the rest stays zero.
      std::memcpy(probe.data(), first.data(), std::min(first.size(), probe.size()));
      ASSERT_TRUE(bridge.GetComplexFileType(probe.data())) << c.what;
    }
    // Clears what the first header left, since a short second sample such as the 64-byte wrapper
    // would otherwise be followed by the first file's bytes.
    probe.fill(0);
    const auto second = c.second();
    std::memcpy(probe.data(), second.data(), std::min(second.size(), probe.size()));
    const bool matched = bridge.GetComplexFileType(probe.data());
    EXPECT_EQ(matched, c.ext != nullptr) << c.what;
    // A wrong outcome is already reported above. The extension is compared only when there is both
    // a match and a name to compare it with.
    if (matched && c.ext) {
      EXPECT_STREQ(bridge.CurrentMatch().extension, c.ext) << c.what;
    }
  }
}
