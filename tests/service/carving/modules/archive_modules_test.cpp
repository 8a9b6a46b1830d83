// Archive and disk-image modules on real samples (tests/fixtures/carving/make_catalogue_samples.sh:
// par2, qemu-img, wimcapture, ewfacquirestream, gpg, arj, tar, dpkg-deb, ar, rpmbuild) and on
// samples crafted from their layouts.

#include "CFormatIndex.h"
#include "CarvingTestSupport.h"
#include "ModuleCase.h"

#include <gtest/gtest.h>

// Declared outside the unnamed namespace, where the names would get internal linkage and refer to
// other objects. The table stores only their addresses, so it doesn't depend on when these objects
// are initialised.
extern const file_hint file_hint_a, file_hint_ace, file_hint_arj, file_hint_axx, file_hint_bac, file_hint_bkf,
    file_hint_bz2, file_hint_cab, file_hint_compress, file_hint_cow, file_hint_dar, file_hint_dim, file_hint_dump,
    file_hint_e01, file_hint_ecryptfs, file_hint_fbf, file_hint_filevault, file_hint_gho, file_hint_gpg, file_hint_hdr,
    file_hint_hds, file_hint_lzh, file_hint_lzo, file_hint_mig, file_hint_par2, file_hint_rpm, file_hint_spf,
    file_hint_stuffit, file_hint_tar, file_hint_tib, file_hint_v2i, file_hint_vault, file_hint_vdi, file_hint_vib,
    file_hint_vmdk, file_hint_wim, file_hint_xar, file_hint_xz;

namespace {
using namespace std::string_view_literals;

// Everything outside the given bytes is zero, so a module that checks further fields sees zeros
// there.
std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

// The first member header starts at 8, after the archive magic, and its two closing bytes stand at
// 8 + 58 = 66. The member name selects the extension: "debian-binary" gives deb, another name
// gives a.
std::vector<uint8_t> Ar(std::string_view firstMember) {
  return Layout(200).Text(0, "!<arch>\n").Text(8, firstMember).Text(66, "`\n");
}

std::vector<uint8_t> Ecryptfs() {
  // The mark is a relation, not a fixed value: the word at 12 is the word at 8 XORed with a
  // constant. The broken case changes the low byte at 8 from 0x78 to 0x79 and leaves the second
  // word alone, so the two no longer agree.
  return Layout(1000).Be(0, 1000, 8).Le(8, 0x12345678, 4).Le(12, 0x12345678 ^ 0xF5B7813C, 4);
}

std::vector<uint8_t> Real(const char* name) { return ReadSample(name); }
std::vector<uint8_t> Packed(const char* name) { return ReadGzipSample(name); }

// flags lands at offset 8. With 0x40 the length at 20 is reported, 600 of the 700 bytes present;
// setting the lowest bit as well, 0x41, gets the sample refused as one part of a set.
std::vector<uint8_t> Arj(uint8_t flags) {
  return Layout(700)
      .Bytes(0, {0x60, 0xEA})
      .Le(2, 30, 2)
      .Bytes(5, {11, 1})
      .Bytes(8, {flags})
      .Bytes(10, {2})
      .Le(20, 600, 4);
}

// Two blocks, then none.
std::vector<uint8_t> Bacula() { return Layout(400).Be(4, 100, 4).Text(12, "BB02").Be(104, 200, 4).Text(112, "BB02"); }

// The sv suffix keeps the zero inside the signature, so its 9 bytes run right up to the segment
// number at 9. The number makes the extension: 7 gives E07, and 123 is 100 + 23, which moves the
// letter on by one and gives F23.
std::vector<uint8_t> Evidence(uint16_t segment) {
  return Layout(64).Text(0, "EVF\x09\x0d\x0a\xff\x00\x01"sv).Le(9, segment, 2);
}

// kind separates the two files that share this header: 1 is reported as hdr with length as its
// size, 0 as cab without a size.
std::vector<uint8_t> InstallShield(uint16_t kind, uint32_t length) {
  return Layout(1000).Text(0, "ISc(").Le(6, 0x0100, 2).Le(16, kind, 2).Le(20, length, 4);
}

// Offset 19 means something different at each level, hence the neutral name. At level 0 the header
// size has to fit the name: 22 + 8 = 30. The broken case raises the name length to 9 and the sum
// no longer holds.
std::vector<uint8_t> Lzh(uint8_t level, uint8_t byte19, uint8_t nameLength, uint8_t headerSize) {
  return Layout(64).Bytes(0, {headerSize}).Text(2, "-lh5-").Bytes(19, {byte19, level, nameLength});
}

// A marker packet, a public-key session key (one 64-bit number) and encrypted data.
std::vector<uint8_t> PgpMessage() {
  // Each packet's length leads to the next. The marker has 2 + 3 bytes and ends at 5. The session
  // key declares 20 bytes from 7: version, 8-byte key id, algorithm at 16, a bit count of 64 at 17
  // and 8 bytes of number, which ends exactly at 27, where the encrypted data packet starts.
  return Layout(256)
      .Text(0, "\xa8\x03PGP"sv)
      .Bytes(5, {0x84, 20, 3})
      .Bytes(16, {1})
      .Be(17, 64, 2)
      .Bytes(27, {0xA4, 30});
}

// Blocks of 512 bytes; the third one closes the archive.
std::vector<uint8_t> Tib() {
  // The closing mark is the opening one reversed. Its 7 bytes start at 1529 and end at 1536, the
  // last bytes of the third block, so the size is 1536 and the fourth block is left out.
  return Layout(2048).Text(0, "\xce\x24\xb9\xa2\x20\0\0"sv).Text(1529, "\0\0\x20\xa2\xb9\x24\xce"sv);
}

std::vector<uint8_t> Vault() {
  // The 28 characters written at 600 end at 628; the expected size is 629, one byte further.
  return Layout(1000).Text(0, "SafeBootEncVol1\0\1\1"sv).Text(600, "-xxxx-xxxx-xxxx-xxxxxxxxxxxx"sv);
}

// The integrity table ends last; the lookup table's size carries flags in its top byte.
std::vector<uint8_t> Wim() {
  // The lookup table ends at 208 + 100 = 308 and the integrity table at 500 + 2000 = 2500, so the
  // later end gives the size. The 0x02 lands in byte 55, the top of the 8-byte size field; if it
  // were counted as part of the number, the table would end far outside the file. It is built as
  // uint64_t because an int can't be shifted by 56.
  return Layout(3000)
      .Text(0, "MSWIM\0\0\0"sv)
      .Le(8, 208, 4)
      .Le(48, 100 | (uint64_t{0x02} << 56), 8)
      .Le(56, 208, 8)
      .Le(124, 500, 8)
      .Le(132, 2000, 8);
}

// Samples are functions, so a fixture is read when its case runs and not while the table is built.
// A null extension means this module must not match. A size of 0 beside an extension means the
// file is recognised but its length stays unknown. The last column names the bytes that spoil the
// sample, and each should hit a field the module checks: the cab case turns version 0x0103 into
// 0x0104. Names must stay unique after CaseName, so real and crafted samples of one format are
// told apart by words such as "from".
const ModuleCase kCases[] = {
    {"a from ar", &file_hint_a, [] { return Real("catalogue.a"); }, "a", 0, {{66, 'x'}}},
    {"deb from dpkg-deb", &file_hint_a, [] { return Real("catalogue.deb"); }, "deb", 0, {{67, 'x'}}},
    {"arj from arj", &file_hint_arj, [] { return Real("catalogue.arj"); }, "arj", 0, {{10, 1}}},
    {"arj with its length", &file_hint_arj, [] { return Arj(0x40); }, "arj", 600, {{5, 13}}},
    {"arj multi-volume", &file_hint_arj, [] { return Arj(0x41); }, nullptr, 0, {}},
    {"bac", &file_hint_bac, Bacula, "bac", 300, {{7, 10}}},
    {"qcow", &file_hint_cow, [] { return Real("catalogue.qcow"); }, "cow", 0, {{7, 4}}},
    {"qcow2", &file_hint_cow, [] { return Packed("catalogue.qcow2"); }, "cow", 0, {{3, 0xFC}}},
    {"e01 from ewfacquirestream", &file_hint_e01, [] { return Real("catalogue.E01"); }, "E01", 0, {{3, 8}}},
    {"e01 segment 7", &file_hint_e01, [] { return Evidence(7); }, "E07", 0, {{8, 2}}},
    {"e01 segment 123", &file_hint_e01, [] { return Evidence(123); }, "F23", 0, {{0, 'e'}}},
    {"gpg from gpg", &file_hint_gpg, [] { return Real("catalogue-password.gpg"); }, "gpg", 0, {{4, 5}}},
    {"pgp marker", &file_hint_gpg, PgpMessage, "pgp", 0, {{16, 7}}},
    // The first packet alone runs past the probe: fewer than two packets.
    {"gpg public key", &file_hint_gpg, [] { return Real("catalogue-key.gpg"); }, nullptr, 0, {}},
    {"hdr", &file_hint_hdr, [] { return InstallShield(1, 900); }, "hdr", 900, {{9, 1}}},
    {"hdr data cabinet", &file_hint_hdr, [] { return InstallShield(0, 512); }, "cab", 0, {{6, 1}}},
    {"lzh level 2", &file_hint_lzh, [] { return Lzh(2, 0, 0, 0); }, "lzh", 0, {{20, 3}}},
    {"lzh level 1", &file_hint_lzh, [] { return Lzh(1, 0x20, 0, 0); }, "lzh", 0, {{19, 0x21}}},
    {"lzh level 0", &file_hint_lzh, [] { return Lzh(0, 0, 8, 30); }, "lzh", 0, {{21, 9}}},
    {"par2 from par2", &file_hint_par2, [] { return Real("catalogue.par2"); }, "par2", 524, {{8, 0x5D}}},
    {"rpm from rpmbuild", &file_hint_rpm, [] { return Real("catalogue.rpm"); }, "rpm", 0, {{79, 2}}},
    // Its magic stands past the header probe.
    {"tar from tar", &file_hint_tar, [] { return Real("catalogue.tar"); }, nullptr, 0, {}},
    {"tib",
     &file_hint_tib,
     [] {
       // These four bytes are enough for a match, with no closing block present; the broken case
       // changes the last of them.
       return Layout(64).Bytes(0, {0xB4, 0x6E, 0x68, 0x44});
     },
     "tib",
     0,
     {{3, 0x45}}},
    {"tib with its closing block", &file_hint_tib, Tib, "tib", 1536, {{4, 0x21}}},
    {"vault", &file_hint_vault, Vault, "vault", 629, {{15, 1}}},
    // Its key fields lie past the header probe.
    {"vdi from qemu-img", &file_hint_vdi, [] { return Real("catalogue.vdi"); }, nullptr, 0, {}},
    {"vmdk from qemu-img", &file_hint_vmdk, [] { return Packed("catalogue.vmdk"); }, "vmd", 0, {{20, 0}}},
    {"vmdk old form",
     &file_hint_vmdk,
     [] { return Layout(64).Text(0, "COWD\1\0\0\0"sv).Le(16, 1, 4); },
     "vmd",
     0,
     {{16, 0}}},
    {"wim from wimcapture", &file_hint_wim, [] { return Real("catalogue.wim"); }, "wim", 1605, {{8, 100}}},
    {"wim integrity table last", &file_hint_wim, Wim, "wim", 2500, {{8, 200}}},
    {"xar",
     &file_hint_xar,
     [] { return Layout(64).Text(0, "xar!").Be(4, 28, 2).Be(6, 1, 2).Be(8, 500, 8); },
     "xar",
     0,
     {{7, 2}}},
    {"a", &file_hint_a, [] { return Ar("member.o/"); }, "a", 0, {{66, 'x'}}},
    {"deb", &file_hint_a, [] { return Ar("debian-binary"); }, "deb", 0, {{67, ' '}}},
    {"ace", &file_hint_ace, [] { return Layout(64).Le(2, 30, 2).Text(7, "**ACE**"); }, "ace", 0, {{4, 1}}},
    {"axx",
     &file_hint_axx,
     [] {
       // The length at 16 is 0x15, or 21, so the next length stands at 16 + 21 = 37. The broken
       // case lowers that one from 100 to 4.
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
       // The four counts are set to 1 because a zero is not accepted in each place: the broken
       // case clears the one at 36 and must be refused.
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
       // The literal is split because '7' is a hex digit and would otherwise become part of the
       // \xfd escape.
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

// The table has internal linkage, so this is how code outside the file can reach it. The span
// stays valid because kCases lives as long as the program.
std::span<const ModuleCase> ArchiveModuleCases() { return kCases; }

// The empty second list means that no module in the table may be missing from the catalogue.
TEST(ArchiveModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

TEST_P(ArchiveModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Catalogue, ArchiveModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });

// What a caller that shows the header check more than the probe sees of a VirtualBox image.
TEST(VdiModule, HeaderCheckReadsTheImageFields) {
  // Indexing this module alone means that whichever candidate the loop below ends on belongs to
  // it.
  static const file_hint* const kVdiOnly[] = {&file_hint_vdi};
  CFormatIndex index;
  index.Build(kVdiOnly);
  header_check_t check = nullptr;
  for (const auto& entry : index.Entries())
    for (const auto& bucket : entry.buckets)
      for (const auto& candidate : bucket) check = candidate.header_check;
  ASSERT_NE(check, nullptr);
  // A size of 0 stands for an image that gets no data check. The fixed image is 1048576 + 1024 =
  // 1049600 bytes.
  const struct {
    std::vector<uint8_t> image;
    size_t broken;  // a byte of the version field
    uint64_t size;
  } kImages[] = {{ReadSample("catalogue.vdi"), 68, 0}, {ReadGzipSample("catalogue-fixed.vdi"), 70, 1049600}};
  for (const auto& image : kImages) {
    file_recovery current{};
    // Zeroed, so a data_check seen after the call was set by the header check itself.
    file_recovery candidate{};
    ASSERT_EQ(check(image.image.data(), 512, &current, &candidate), 1);
    // expected_size counts only when a data check goes with it; otherwise the image is treated as
    // having no known size.
    EXPECT_EQ(candidate.data_check != nullptr ? candidate.expected_size : 0, image.size);
    std::vector<uint8_t> broken = image.image;
    // XOR changes the byte whatever the fixture holds there, while a fixed value might equal the
    // original and break nothing.
    broken[image.broken] ^= 0x10;
    EXPECT_EQ(check(broken.data(), 512, &current, &candidate), 0);
    // Shown only the probe, the check sees no data offset.
    EXPECT_EQ(check(image.image.data(), kHeaderCheckBytes, &current, &candidate), 0);
  }
}
