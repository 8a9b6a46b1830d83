// Archive and disk-image modules on samples crafted from their layouts.

#include "ModuleCase.h"

#include <gtest/gtest.h>

extern const file_hint file_hint_a, file_hint_ace, file_hint_axx, file_hint_bkf, file_hint_bz2, file_hint_cab,
    file_hint_compress, file_hint_dar, file_hint_dim, file_hint_dump, file_hint_ecryptfs, file_hint_fbf,
    file_hint_filevault, file_hint_gho, file_hint_hds, file_hint_lzo, file_hint_mig, file_hint_spf, file_hint_stuffit,
    file_hint_v2i, file_hint_vib, file_hint_xz;

namespace {
using namespace std::string_view_literals;

std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

std::vector<uint8_t> Ar(std::string_view firstMember) {
  return Layout(200).Text(0, "!<arch>\n").Text(8, firstMember).Text(66, "`\n");
}

std::vector<uint8_t> Ecryptfs() {
  return Layout(1000).Be(0, 1000, 8).Le(8, 0x12345678, 4).Le(12, 0x12345678 ^ 0xF5B7813C, 4);
}

const ModuleCase kCases[] = {
    {"a", &file_hint_a, [] { return Ar("member.o/"); }, "a", 0, {{66, 'x'}}},
    {"deb", &file_hint_a, [] { return Ar("debian-binary"); }, "deb", 0, {{67, ' '}}},
    {"ace", &file_hint_ace, [] { return Layout(64).Le(2, 30, 2).Text(7, "**ACE**"); }, "ace", 0, {{4, 1}}},
    {"axx",
     &file_hint_axx,
     [] {
       return Layout(256)
           .Text(0, "\xc0\xb9\x07\x2e\x4f\x93\xf1\x46\xa0\x15\x79\x2c\xa1\xd9\xe8\x21\x15\0\0\0\2"sv)
           .Le(37, 100, 4);
     },
     "axx",
     0,
     {{37, 4}}},
    {"bkf", &file_hint_bkf, [] { return Layout(64).Text(0, "TAPE").Le(8, 52, 2); }, "bkf", 0, {{48, 3}}},
    {"bz2", &file_hint_bz2, [] { return Signature(64, 0, "BZh91AY&SY"); }, "bz2", 0, {{5, 'B'}}},
    {"cab",
     &file_hint_cab,
     [] { return Layout(1000).Text(0, "MSCF").Le(8, 1000, 4).Le(24, 0x0103, 2); },
     "cab",
     1000,
     {{24, 4}}},
    {"compress",
     &file_hint_compress,
     [] { return Signature(64, 0, "SZDD\x88\xf0\x27\x33\x41"sv); },
     "cp_",
     0,
     {{4, 0}}},
    {"dar",
     &file_hint_dar,
     [] { return Signature(64, 0, "\0\0\0\x7b\0\0\0\0\0\0\0\0\0\0TS"sv); },
     "dar",
     0,
     {{14, 'X'}}},
    {"dim", &file_hint_dim, [] { return Signature(64, 12, "SPCI"); }, "diskimage", 0, {{12, 's'}}},
    {"dump",
     &file_hint_dump,
     [] {
       return Layout(64).Le(0, 1, 4).Bytes(24, {0x6C, 0xEA});
     },
     "dmp",
     0,
     {{0, 2}}},
    // The length is only expected: without a data check no size is reported.
    {"ecryptfs", &file_hint_ecryptfs, Ecryptfs, "ecr", 0, {{8, 0x79}}},
    {"fbf", &file_hint_fbf, [] { return Signature(64, 0, "SymBakUp  1.0\n\x1a\1"sv); }, "fbf", 0, {{15, 2}}},
    {"filevault", &file_hint_filevault, [] { return Signature(64, 0, "encrcdsa"); }, "img", 0, {{0, 'E'}}},
    {"gho", &file_hint_gho, [] { return Signature(64, 0, "\xfe\xef\1\0\0\0\0\0\1\1"sv); }, "gho", 0, {{9, 2}}},
    {"hds",
     &file_hint_hds,
     [] {
       return Layout(64).Text(0, "WithoutFreeSpace\2\0\0\0"sv).Le(20, 1, 4).Le(24, 1, 4).Le(28, 1, 4).Le(36, 1, 4);
     },
     "hds",
     0,
     {{36, 0}}},
    {"lzo", &file_hint_lzo, [] { return Signature(64, 0, "\x89LZO\0\r\n\x1a\n"sv); }, "lzo", 0, {{1, 'l'}}},
    {"mig",
     &file_hint_mig,
     [] { return Layout(64).Text(0, "1giM\2\0\0\0"sv).Text(52, "MRTS"); },
     "mig",
     0,
     {{52, 'm'}}},
    {"spf", &file_hint_spf, [] { return Signature(64, 0, "SPFI\0\2\0\0\x41\0\0\0"sv); }, "spf", 0, {{8, 0x42}}},
    {"stuffit", &file_hint_stuffit, [] { return Signature(64, 0, "StuffIt"); }, "sit", 0, {{6, 'T'}}},
    {"v2i", &file_hint_v2i, [] { return Layout(64).Text(0, "$CAN").Le(20, 0x00080413, 4); }, "v2i", 0, {{20, 0x14}}},
    {"vib", &file_hint_vib, [] { return Signature(64, 4, "\1\0\0\0\3\0\0\0md5\0"sv); }, "vib", 0, {{12, 'M'}}},
    {"xz",
     &file_hint_xz,
     [] {
       return Signature(64, 0,
                        "\xfd"
                        "7zXZ\0\0"sv);
     },
     "xz",
     0,
     {{1, '8'}}},
};

class ArchiveModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

std::span<const ModuleCase> ArchiveModuleCases() { return kCases; }

TEST(ArchiveModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

TEST_P(ArchiveModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Catalogue, ArchiveModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });
