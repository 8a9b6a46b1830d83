// Every audio module on a sample crafted from its layout, and the common ones on real samples
// (tests/fixtures/carving/make_catalogue_samples.sh: ffmpeg's FLAC, WavPack, CAF, AU and AIFF).

#include "CarvingTestSupport.h"
#include "ModuleCase.h"

#include <gtest/gtest.h>

#include <string>

// Kept outside the unnamed namespace so that these names refer to the modules' own objects; the
// table below needs only their addresses.
extern const file_hint file_hint_aif, file_hint_all, file_hint_als, file_hint_amr, file_hint_ape, file_hint_au,
    file_hint_caf, file_hint_ds2, file_hint_dss, file_hint_exs, file_hint_flac, file_hint_flp, file_hint_gp5,
    file_hint_gpx, file_hint_gsm, file_hint_it, file_hint_itunes, file_hint_logic, file_hint_lso, file_hint_mid,
    file_hint_mus, file_hint_ptb, file_hint_ptf, file_hint_ra, file_hint_rm, file_hint_rns, file_hint_rx2,
    file_hint_ses, file_hint_shn, file_hint_sib, file_hint_tg, file_hint_vdj, file_hint_wv, file_hint_x4a, file_hint_xm;

namespace {
using namespace std::string_view_literals;

std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

// The length leaves out the 4-byte id and itself: 1000 - 8 = 992. A type of eight characters also
// fills in the id of the first chunk, which is how the ILBM case gets its BMHD.
std::vector<uint8_t> Form(std::string_view type) { return Layout(1000).Text(0, "FORM").Be(4, 992, 4).Text(8, type); }

// Twenty 32-byte frames (mode 7), one 13-byte frame (mode 0), then a header with a bad bit.
std::vector<uint8_t> Amr() {
  // Only the first byte of each frame is written and the rest stays zero. The frames start at 6,
  // right after the signature; twenty of them end at 6 + 640 = 646 and the short one at 659, where
  // the bad header stops the count. The size is therefore 659 of 800 bytes.
  Layout file(800);
  file.Text(0, "#!AMR\n");
  size_t at = 6;
  for (int i = 0; i < 20; ++i, at += 32) file.Bytes(at, {0x3C});
  file.Bytes(at, {0x44});
  return file.Bytes(at + 13, {0x84});
}

std::vector<uint8_t> Caf() {
  // The first chunk's body runs from 20 to 52, where "data" begins. The data body starts at 64 and
  // ends at 564, the expected size; the 36 zeros after it belong to no chunk. The broken case sets
  // the top bit of the first chunk's 8-byte length.
  return Layout(600).Text(0, "caff\0\1\0\0desc"sv).Be(12, 32, 8).Text(52, "data").Be(56, 500, 8).Fill(64, 500, 0x55);
}

std::vector<uint8_t> Speech(uint8_t version, std::string_view name) {
  // Two 12-digit date and time stamps, five minutes apart, fill offsets 38 to 61. The broken cases
  // put a letter at 40 and a space at 61, so a non-digit near either end must be refused.
  return Layout(1024).Bytes(0, {version}).Text(1, name).Text(38, "260101120000260101120500");
}

std::vector<uint8_t> GuitarPro(char version) {
  // The literal is split because 'F' is a hex digit and would join the \x18 escape. One byte and
  // 20 characters put the version digit at 21, which selects gp4 or gp5, and the dot at 22.
  return Layout(64)
      .Text(0,
            "\x18"
            "FICHIER GUITAR PRO v")
      .Bytes(21, {static_cast<uint8_t>(version), '.'});
}

// Eight frames inside the header probe, then a byte no frame starts with.
std::vector<uint8_t> Gsm() {
  // A frame has 33 bytes and starts with 0xD in its upper half. Since 33 % 16 is 1, the lower half
  // counts from 0 to 7 over the eight frames, which shows that it may vary. The byte at 264 ends
  // the run and gives the size; the broken case puts the same byte at the start of the sixth
  // frame.
  Layout file(300);
  for (size_t at = 0; at < 8 * 33; at += 33) file.Bytes(at, {static_cast<uint8_t>(0xD0 + at % 16)});
  return file.Bytes(8 * 33, {0x10});
}

std::vector<uint8_t> Midi() {
  // The header takes 14 bytes and declares two tracks. The first ends at 14 + 8 + 100 = 122, where
  // the second begins, and that one ends at 122 + 8 + 400 = 530. The remaining 70 bytes of the
  // file are not counted.
  return Layout(600)
      .Text(0, "MThd\0\0\0\6"sv)
      .Be(8, 1, 2)
      .Be(10, 2, 2)
      .Text(14, "MTrk")
      .Be(18, 100, 4)
      .Text(122, "MTrk")
      .Be(126, 400, 4);
}

std::vector<uint8_t> ProTools(uint8_t kind) {
  // Split so that the digits don't join the \x03 escape. The mark and its zero take 18 bytes, so
  // kind follows directly: 1 gives ptf and 5 gives ptx.
  return Layout(64)
      .Text(0,
            "\x03"
            "0010111100101011\0"sv)
      .Bytes(18, {kind})
      .Text(45, "Pro Tools");
}

std::vector<uint8_t> RealAudio3() {
  // The header length of 100 counts from offset 8, so the size is 8 + 100 + 900 = 1008.
  return Layout(1008).Text(0, ".ra\xfd"sv).Bytes(5, {3}).Be(6, 100, 2).Be(18, 900, 4);
}
std::vector<uint8_t> RealAudio4() {
  return Layout(1020).Text(0, ".ra\xfd"sv).Bytes(5, {4}).Text(8, ".ra4").Be(12, 960, 4).Be(18, 20, 2);
}

std::vector<uint8_t> TuxGuitar() {
  // The first byte, 0x1b, is 27, the number of characters in the name. Writing at 2 * i leaves a
  // zero before each character, which makes them big-endian 16-bit units: 'T' takes bytes 1 and 2.
  const std::string_view name = "\x1bTuxGuitar File Format - 1.2";
  Layout file(128);
  for (size_t i = 0; i < name.size(); ++i) file.Bytes(2 * i, {static_cast<uint8_t>(name[i])});
  return file;
}

// Two 500-byte blocks and an ID3v1 tag.
std::vector<uint8_t> WavPack() {
  // A block's length leaves out its first 8 bytes: 492 + 8 = 500. The field 16 bytes into a block
  // is 0 in the first and 1 in the second; the broken case sets it to 1 in the first, which must
  // be refused. The tag at 1000 adds its fixed 128 bytes, so the size is 1128 of 1200.
  return Layout(1200).Text(0, "wvpk").Le(4, 492, 4).Text(500, "wvpk").Le(504, 492, 4).Le(516, 1, 4).Text(1000, "TAG");
}

std::vector<uint8_t> Yamaha(std::string_view kind) {
  // kind alone selects the extension: ALL gives x4a, SONG x4s, PATTERN x4p and ARPEGGIO x4g. The
  // version text and the mark at 48 are the same for all four, and the broken cases spoil one or
  // the other.
  return Layout(600).Text(6, kind).Text(16, "Ver 01.0").Text(48, "YSFC\xff\xff\xff\xff"sv);
}

std::vector<uint8_t> Real(const char* name) { return ReadSample(name); }

// Sizes come from the length fields and not from the end of the sample. In au the data offset and
// length give 24 + 1000 = 1024, while a length of 0xFFFFFFFF means unknown and gives 0. In flp the
// second chunk's body starts at 22, and 22 + 978 = 1000. Some broken cases need several bytes to
// make a length too small: itunes holds 1000 as E8 03, and writing 04 00 turns it into 4. The 8SVX
// form has the right container but a type this module must leave alone.
const ModuleCase kCases[] = {
    {"flac from ffmpeg", &file_hint_flac, [] { return Real("catalogue.flac"); }, "flc", 0, {{4, 1}}},
    {"wv from ffmpeg", &file_hint_wv, [] { return Real("catalogue.wv"); }, "wv", 517, {{16, 1}}},
    {"caf from ffmpeg", &file_hint_caf, [] { return Real("catalogue.caf"); }, "caf", 930, {{12, 0x80}}},
    {"au from ffmpeg", &file_hint_au, [] { return Real("catalogue.au"); }, "au", 832, {{7, 0x10}}},
    {"aif from ffmpeg", &file_hint_aif, [] { return Real("catalogue.aiff"); }, "aif", 854, {{11, 'X'}}},
    {"aif", &file_hint_aif, [] { return Form("AIFF"); }, "aif", 1000, {{11, 'X'}}},
    {"aifc", &file_hint_aif, [] { return Form("AIFC"); }, "aif", 1000, {{5, 0}, {6, 0}, {7, 3}}},
    {"iff", &file_hint_aif, [] { return Form("ILBMBMHD"); }, "iff", 1000, {{12, 'b'}}},
    {"iff 8svx", &file_hint_aif, [] { return Form("8SVXVHDR"); }, nullptr, 0, {}},
    {"all", &file_hint_all, [] { return Signature(256, 0, "\0\0\0\x48\0\0\6\4"sv); }, "all", 0, {{3, 0x49}}},
    {"als",
     &file_hint_als,
     [] { return Signature(64, 0, "\xab\x1eVx\3\0\0\0\0\0\0\x0cLiveDocument"sv); },
     "als",
     0,
     {{11, 0x0D}}},
    {"amr", &file_hint_amr, Amr, "amr", 6 + 20 * 32 + 13, {{6, 0x80}}},
    {"ape before 3980",
     &file_hint_ape,
     [] { return Layout(64).Text(0, "MAC ").Le(4, 3970, 2).Le(10, 2, 2).Le(12, 1, 4).Le(24, 9, 4); },
     "ape",
     0,
     {{10, 3}}},
    {"ape 3990",
     &file_hint_ape,
     [] { return Layout(256).Text(0, "MAC ").Le(4, 3990, 2).Le(8, 52, 4).Le(20, 24, 4).Le(70, 1, 2); },
     "ape",
     0,
     {{70, 0}}},
    {"au",
     &file_hint_au,
     [] { return Layout(1024).Text(0, ".snd").Be(4, 24, 4).Be(8, 1000, 4).Be(12, 1, 4).Be(20, 1, 4); },
     "au",
     1024,
     {{15, 0}}},
    {"au open size",
     &file_hint_au,
     [] { return Layout(1024).Text(0, ".snd").Be(4, 24, 4).Be(8, 0xFFFFFFFF, 4).Be(12, 1, 4).Be(20, 1, 4); },
     "au",
     0,
     {{23, 0}}},
    {"caf", &file_hint_caf, Caf, "caf", 564, {{12, 0x80}}},
    {"ds2", &file_hint_ds2, [] { return Speech(3, "ds2"); }, "ds2", 0, {{40, 'x'}}},
    {"dss", &file_hint_dss, [] { return Speech(2, "dss"); }, "dss", 0, {{61, ' '}}},
    {"exs",
     &file_hint_exs,
     [] { return Signature(64, 0, "\1\1\0\0\x28\0\0\0\0\0\0\0\0\0\0\0TBOS"sv); },
     "exs",
     0,
     {{16, 't'}}},
    {"flac", &file_hint_flac, [] { return Signature(64, 0, "fLaC\0\0\0\x22"sv); }, "flc", 0, {{4, 1}}},
    {"flp",
     &file_hint_flp,
     [] { return Layout(1000).Text(0, "FLhd\6\0\0\0"sv).Text(14, "FLdt").Le(18, 978, 4); },
     "flp",
     1000,
     {{14, 'x'}}},
    {"gp5", &file_hint_gp5, [] { return GuitarPro('5'); }, "gp5", 0, {{22, ','}}},
    {"gp4", &file_hint_gp5, [] { return GuitarPro('4'); }, "gp4", 0, {{21, '3'}}},
    {"gpx",
     &file_hint_gpx,
     [] { return Signature(64, 0, "BCFZ\0\0\0\0\x68\x48\x68\xcd\x4c\0\1\x80"sv); },
     "gpx",
     0,
     {{15, 0}}},
    {"gsm", &file_hint_gsm, Gsm, "gsm", 8 * 33, {{5 * 33, 0x10}}},
    {"it", &file_hint_it, [] { return Signature(64, 0, "IMPM"); }, "it", 0, {{58, 1}}},
    {"itunes",
     &file_hint_itunes,
     [] { return Layout(1000).Text(0, "mhbdh\0\0\0"sv).Le(8, 1000, 4); },
     "itu",
     1000,
     {{8, 4}, {9, 0}}},
    {"logic",
     &file_hint_logic,
     [] { return Signature(64, 0, "\xab\xc0\x47\x13\5\x17\0\x15\0\4\0\x24"sv); },
     "logic",
     0,
     {{11, 0}}},
    {"lso",
     &file_hint_lso,
     [] { return Signature(64, 0, "\x13\x47\xc0\xab\x17\5\x15\0\3\0\x24\0\x24\0"sv); },
     "lso",
     0,
     {{12, 0}}},
    {"mid", &file_hint_mid, Midi, "mid", 14 + 108 + 408, {{9, 3}}},
    {"mus", &file_hint_mus, [] { return Signature(64, 0, "ENIGMA BINARY FILE"); }, "mus", 0, {{0, 'e'}}},
    {"ptb", &file_hint_ptb, [] { return Signature(64, 0, "ptab\4"sv); }, "ptb", 0, {{4, 5}}},
    {"ptf", &file_hint_ptf, [] { return ProTools(1); }, "ptf", 0, {{18, 2}}},
    {"ptx", &file_hint_ptf, [] { return ProTools(5); }, "ptx", 0, {{53, 'S'}}},
    {"ra3", &file_hint_ra, RealAudio3, "ra", 1008, {{4, 1}}},
    {"ra4", &file_hint_ra, RealAudio4, "ra", 1020, {{9, 'R'}}},
    {"rm", &file_hint_rm, [] { return Layout(64).Text(0, ".RMF\0\0\0\x12\0"sv).Be(14, 5, 4); }, "rm", 0, {{17, 2}}},
    {"rns", &file_hint_rns, [] { return Signature(64, 0, "Propellerheads Reason Song File"); }, "rns", 0, {{30, 'f'}}},
    {"rx2",
     &file_hint_rx2,
     [] { return Layout(1000).Text(0, "CAT ").Be(4, 992, 4).Text(8, "REX2HEAD"); },
     "rx2",
     1000,
     {{8, 'x'}}},
    {"ses", &file_hint_ses, [] { return Signature(64, 0, "COOLNESS"); }, "ses", 0, {{7, 'Z'}}},
    {"shn", &file_hint_shn, [] { return Signature(64, 0, "ajkg\2"sv); }, "shn", 0, {{4, 3}}},
    {"sib", &file_hint_sib, [] { return Signature(64, 0, "\x0fSIBELIUS"sv); }, "sib", 0, {{1, 's'}}},
    {"tg", &file_hint_tg, TuxGuitar, "tg", 0, {{2, 't'}}},
    {"vdj", &file_hint_vdj, [] { return Signature(64, 0, "VDJ\0\0\0\0\0\x24\0\0\0"sv); }, "vdj", 0, {{8, 0x25}}},
    {"wv with a tag", &file_hint_wv, WavPack, "wv", 1128, {{16, 1}}},
    {"x4a", &file_hint_x4a, [] { return Yamaha("ALL"); }, "x4a", 0, {{16, 'v'}}},
    {"x4s", &file_hint_x4a, [] { return Yamaha("SONG"); }, "x4s", 0, {{51, 'c'}}},
    {"x4p", &file_hint_x4a, [] { return Yamaha("PATTERN"); }, "x4p", 0, {{16, 'v'}}},
    {"x4g", &file_hint_x4a, [] { return Yamaha("ARPEGGIO"); }, "x4g", 0, {{16, 'v'}}},
    {"xm", &file_hint_xm, [] { return Signature(400, 0, "Extended Module: "); }, "xm", 0, {{16, '_'}}},
};

class AudioModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

// Gives code outside this file a view of the table, which has internal linkage; the cases are not
// copied.
std::span<const ModuleCase> AudioModuleCases() { return kCases; }

// With nothing named as unlisted, a module dropped from the catalogue list fails here by name.
TEST(AudioModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

// The steps run in one call on one sample, so a failure in an ASSERT leaves out the checks after
// it for that case only.
TEST_P(AudioModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Catalogue, AudioModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });
