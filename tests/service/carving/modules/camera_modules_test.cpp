// Every camera, recorder and editing module on a sample crafted from the format's layout (no
// standard tool writes these formats).

#include "ModuleCase.h"

#include <gtest/gtest.h>

extern const file_hint file_hint_ari, file_hint_axp, file_hint_bdm, file_hint_bvr, file_hint_cpi, file_hint_dad,
    file_hint_dvr, file_hint_fcp, file_hint_idx, file_hint_ifo, file_hint_mlv, file_hint_mpl, file_hint_r3d,
    file_hint_tivo, file_hint_veg, file_hint_wtv;

namespace {
using namespace std::string_view_literals;

std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

std::string Utf16(std::string_view text) {
  std::string out;
  for (const char c : text) out += {c, '\0'};
  return out;
}

// A project whose end tag's last byte is the file's last byte but 100.
std::vector<uint8_t> Axp(size_t end) {
  Layout file(end + 100);
  file.Bytes(0, {0xFF, 0xFE}).Text(2, Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<VFNGDocument>"));
  return file.Text(end - 34, Utf16("</VFNGDocument>\r\n")).Fill(end, 100, 0x20);
}

// Blue Iris: a block of 1000 data bytes, one of none (the last), then a block the walk must not reach.
std::vector<uint8_t> Bvr() {
  return Layout(1300).Text(0, "BLUE \0\x10\0"sv).Le(12, 1000, 4).Text(1032, "BLUE").Text(1064, "BLUE").Le(1076, 100, 4);
}

// Two "DHAV" blocks of 1024 and 400 bytes; the second stands where a scan looks for headers.
std::vector<uint8_t> Dad() {
  return Layout(1600).Text(0, "DHAV").Le(12, 1024, 4).Text(1024, "DHAV").Le(1036, 400, 4).Fill(1424, 176, 0xEE);
}

// Ten 48-byte index records, then bytes that are no record.
std::vector<uint8_t> Idx(bool xvid) {
  Layout file(600);
  for (size_t at = 0; at < 480; at += 48) file.Text(at, "RT60");
  file.Text(24, "RT60").Fill(480, 120, 0xEE);
  return xvid ? file.Text(8, "XVID") : file;
}

// A header block of 52 bytes, blocks of 200 and 1000, then a block of a type that is no name.
std::vector<uint8_t> Mlv(uint16_t number, uint16_t count) {
  return Layout(1400)
      .Text(0, "MLVI")
      .Le(4, 52, 4)
      .Le(24, number, 2)
      .Le(26, count, 2)
      .Text(52, "RAWI")
      .Le(56, 200, 4)
      .Text(252, "VIDF")
      .Le(256, 1000, 4)
      .Text(1252, "VI-F")
      .Le(1256, 16, 4);
}

// A clip of three blocks, the third the end block, then one more block the walk must not reach.
std::vector<uint8_t> R3d() {
  return Layout(700)
      .Be(0, 100, 4)
      .Text(4, "RED1")
      .Text(10, "R1")
      .Be(100, 300, 4)
      .Text(104, "RDVO")
      .Be(400, 50, 4)
      .Text(404, "REOB")
      .Be(450, 200, 4)
      .Text(454, "RDVO");
}

const ModuleCase kCases[] = {
    {"ari",
     &file_hint_ari,
     [] {
       return Layout(64).Text(0, "ARRI\x12\x34\x56\x78\0\x10\0\0"sv).Le(12, 4096, 4).Le(20, 2880, 4).Le(24, 1620, 4);
     },
     "ari",
     0,
     {{20, 0}, {21, 0}}},
    {"axp", &file_hint_axp, [] { return Axp(3000); }, "axp", 3000, {{2, '['}}},
    {"axp with its end across the view's middle", &file_hint_axp, [] { return Axp(4110); }, "axp", 4110, {{4, '@'}}},
    {"bdm index", &file_hint_bdm, [] { return Signature(64, 0, "INDX0100"); }, "bdm", 0, {{7, '1'}}},
    {"bdm movie objects", &file_hint_bdm, [] { return Signature(64, 0, "MOBJ0100"); }, "bdm", 0, {{0, 'm'}}},
    {"bvr", &file_hint_bvr, Bvr, "bvr", 1064, {{5, 1}}},
    {"cpi", &file_hint_cpi, [] { return Signature(64, 0, "HDMV0100"); }, "cpi", 0, {{4, '1'}}},
    {"dad", &file_hint_dad, Dad, "dad", 1424, {{12, 15}, {13, 0}}},
    {"dvr", &file_hint_dvr, [] { return Layout(64).Text(0, "RT60").Text(8, "XVID"); }, "dvr", 0, {{8, 'x'}}},
    {"fcp", &file_hint_fcp, [] { return Signature(64, 0, "\xA2KeyG"sv); }, "fcp", 0, {{1, 'k'}}},
    {"idx", &file_hint_idx, [] { return Idx(false); }, "idx", 480, {{24, 'r'}}},
    {"idx before dvr", &file_hint_idx, [] { return Idx(true); }, "idx", 480, {{27, '1'}}},
    {"ifo of a title set",
     &file_hint_ifo,
     [] { return Layout(12288).Text(0, "DVDVIDEO-VTS").Be(28, 5, 4); },
     "ifo",
     12288,
     {{8, '_'}}},
    {"ifo of the manager",
     &file_hint_ifo,
     [] { return Layout(6144).Text(0, "DVDVIDEO-VMG").Be(28, 2, 4); },
     "ifo",
     6144,
     {{11, 'm'}}},
    {"mlv", &file_hint_mlv, [] { return Mlv(0, 0); }, "mlv", 1252, {{4, 51}}},
    {"mlv file 1 of 2", &file_hint_mlv, [] { return Mlv(1, 2); }, "mlv", 1252, {{24, 2}}},
    {"mlv file 2 of 2", &file_hint_mlv, [] { return Mlv(2, 2); }, nullptr, 0, {}},
    {"mlv file 3 without a count", &file_hint_mlv, [] { return Mlv(3, 0); }, "mlv", 52, {{4, 0}}},
    {"mpl", &file_hint_mpl, [] { return Signature(64, 0, "MPLS0100"); }, "mpl", 0, {{3, 'R'}}},
    {"r3d", &file_hint_r3d, R3d, "r3d", 450, {{11, '2'}}},
    {"r3d of the second version",
     &file_hint_r3d,
     [] { return Layout(64).Text(4, "RED2").Text(10, "R2"); },
     "r3d",
     0,
     {{10, 'r'}}},
    {"tivo",
     &file_hint_tivo,
     [] { return Layout(64).Text(0, "TiVo\0\4\0"sv).Text(28, "<?xml "); },
     "TiVo",
     0,
     {{28, 'x'}}},
    {"veg",
     &file_hint_veg,
     [] { return Layout(2100).Text(0, "riff.").Le(16, 2000, 4); },
     "veg",
     2000,
     {{16, 19}, {17, 0}}},
    {"wtv",
     &file_hint_wtv,
     [] {
       return Layout(8192)
           .Bytes(0, {0xB7, 0xD8, 0x00, 0x20, 0x37, 0x49, 0xDA, 0x11, 0xA6, 0x4E, 0x00, 0x07, 0xE9, 0x5E, 0xAD, 0x8D})
           .Le(92, 2, 4);
     },
     "wtv",
     8192,
     {{92, 0}}},
};

class CameraModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

std::span<const ModuleCase> CameraModuleCases() { return kCases; }

TEST(CameraModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

TEST_P(CameraModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Catalogue, CameraModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });
