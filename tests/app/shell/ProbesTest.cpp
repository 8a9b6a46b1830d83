/*
 * Checks the parsers behind the machine probes against fixed texts and a made-up interface folder,
 * so the results do not depend on the host. The tests share no state and can run in any order.
 * Most also pin what a parser answers for input it cannot use: an unknown state, an empty string,
 * no value, zero or all-zero bytes.
 */
#include <gtest/gtest.h>

#include "MacAddress.h"
#include "MountOperations.h"
#include "NSVirtualDiskManage.h"
#include "ShellTestSupport.h"
#include "SystemProbes.h"

// The whole output must match, final newline included: the third case differs from the first by
// that newline alone and is already unknown.
TEST(SipProbe, OnlyTheTwoExactReportsAreKnown) {
  const struct {
    std::string output;
    SipState state;
  } cases[] = {
      {"System Integrity Protection status: disabled.\n", SipStateDisabled},
      {"System Integrity Protection status: enabled.\n", SipStateEnabled},
      {"System Integrity Protection status: disabled.", SipStateUnknown},
      {"System Integrity Protection status: enabled (Custom Configuration).\n\nConfiguration:\n\tKext Signing: disabled\n",
       SipStateUnknown},
      {"", SipStateUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSipStatus(c.output), c.state) << c.output;
  EXPECT_EQ(SipLogText("a\nb\n"), "ab");
}

TEST(CpuProbe, BrandOfTheFirstModelNameLine) {
  // The "model" line comes before "model name", so a match on the shorter key would return 85. The
  // second processor's "Other" shows that the search stops at the first hit.
  const std::string cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\n"
      "model name\t: Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz\n\nprocessor\t: 1\nmodel name\t: Other\n";
  EXPECT_EQ(CpuBrandFromCpuinfo(cpuinfo), "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz");
  EXPECT_EQ(CpuBrandFromCpuinfo("processor : 0\nCPU implementer : 0x41\n"), "");
  EXPECT_EQ(CpuBrandFromCpuinfo(""), "");
}

// Letter case is ignored but spaces count, so a leading or trailing blank is refused. The accepted
// names follow no numeric rule: "Apple M10 Max" passes while "Apple M11" does not.
TEST(CpuProbe, AppleBrandsAreExactTexts) {
  const struct {
    const char* brand;
    bool apple;
  } cases[] = {
      {"Apple M1", true},      {"apple m1 pro", true},  {"APPLE M1 MAX", true},  {"Apple M2x", true},
      {"Apple M10 Max", true}, {"Apple M1 Ultra", false}, {"Apple M11", false},  {"Apple M0", false},
      {" Apple M1", false},    {"Apple M1 ", false},    {"Intel(R) Core(TM) i7", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAppleCpuBrand(c.brand), c.apple) << c.brand;
}

TEST(OsProbe, VersionIdOfOsRelease) {
  EXPECT_EQ(OsVersionFromOsRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n"), "12");
  EXPECT_EQ(OsVersionFromOsRelease("VERSION_ID=22.04\n"), "22.04");
  EXPECT_EQ(OsVersionFromOsRelease("NAME=Arch\n"), std::nullopt);
}

TEST(MacAddressProbe, ParsedAndWrittenAsDecimalBytes) {
  const auto bytes = ParseMacAddress("00:1c:42:AA:bb:cc\n");
  ASSERT_TRUE(bytes);
  // Hexadecimal pairs become unpadded decimals: 1c is 28, 42 is 66, AA is 170.
  EXPECT_EQ(MacAddressText(*bytes), "0:28:66:170:187:204");
  EXPECT_EQ(MacAddressText(MacAddressBytes{}), "0:0:0:0:0:0");
  for (const char* bad : {"", "00:1c:42:aa:bb", "00-1c-42-aa-bb-cc", "00:1c:42:aa:bb:cg", "00:1c:42:aa:bb:cc:dd"}) {
    EXPECT_FALSE(ParseMacAddress(bad)) << bad;
  }
}

TEST(MacAddressProbe, FirstPhysicalInterfaceByName) {
  TemporaryFolder net;
  // Virtual interfaces have no device link.
  WriteText(net.file("lo/address"), "00:00:00:00:00:00\n");
  // Sorts before enp1s0, so it would win if the missing device entry were not checked.
  WriteText(net.file("docker0/address"), "02:42:ac:11:00:02\n");
  WriteText(net.file("wlp2s0/address"), "11:22:33:44:55:66\n");
  std::filesystem::create_directories(net.file("wlp2s0/device"));
  WriteText(net.file("enp1s0/address"), "00:1c:42:aa:bb:cc\n");
  std::filesystem::create_directories(net.file("enp1s0/device"));
  EXPECT_EQ(MacAddressText(PrimaryMacAddress(net.path())), "0:28:66:170:187:204");
  EXPECT_EQ(MacAddressText(PrimaryMacAddress(net.file("missing"))), "0:0:0:0:0:0");
}

TEST(MountProbe, MountPointsWithEscapes) {
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:35 / /run/user/1000/Mirendale/.DiskSovren rw - tmpfs tmpfs rw\n"
      "41 22 0:36 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n";
  // The mount point is the fifth field, and its octal escape \040 becomes a space.
  const auto points = MountPointsFromMountinfo(mountinfo);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1], "/run/user/1000/Mirendale/.DiskSovren");
  EXPECT_EQ(points[2], "/media/My Disk");
}

TEST(MemoryProbe, RamVolumeSizeBounds) {
  // 5000000 kB times 1024 is 5120000000 bytes, which is 5120 units of 1000000 bytes.
  EXPECT_EQ(FreeMegabytesFromMeminfo("MemTotal:  16000000 kB\nMemFree:    5000000 kB\n"), 5120);
  EXPECT_EQ(FreeMegabytesFromMeminfo("MemTotal: 1 kB\n"), 0);
  const struct {
    int64_t freeMegabytes;
    int32_t size;
  } cases[] = {{0, 200}, {100, 200}, {250, 200}, {251, 200}, {500, 400}, {1249, 999}, {1250, 1000}, {5000, 1000}};
  // The size is four fifths of the free memory, rounded down and held between 200 and 1000: 251
  // gives 200.8 and so 200, 1249 gives 999, while 100 would give 80 and is raised to 200.
  for (const auto& c : cases) EXPECT_EQ(VirtualDiskSizeForMemory(c.freeMegabytes), c.size) << c.freeMegabytes;
}
