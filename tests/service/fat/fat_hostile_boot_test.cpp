// Formatted scans of fixture images whose boot sector claims more than the device holds:
// each sweep stays on the device and ends like a normal scan.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "FixtureVolume.h"
#include "RecordingDelegate.h"
#include "ScanExFAT.h"
#include "ScanFAT16.h"
#include "ScanFAT32.h"
#include "SyntheticVolume.h"

namespace {

namespace fs = std::filesystem;

struct HostileBoot {
  std::string name;
  std::string image;
  uint64_t offset;  // of the patched field in the boot sector
  uint32_t value;
  unsigned width;  // bytes
};

// A copy of a fixture image with one boot-sector field patched, as a device of its own.
struct PatchedImage {
  SyntheticVolume folder{0};
  std::string bsd = "patched.img";
  uint64_t bytes = 0;
  bool ok = false;

  explicit PatchedImage(const HostileBoot& patch) {
    FixtureVolume fixture(patch.image);
    if (!fixture.ok) return;
    const std::string path = folder.Dir() + "/" + bsd;
    fs::copy_file(fixture.imagePath, path);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t field[4] = {uint8_t(patch.value), uint8_t(patch.value >> 8), uint8_t(patch.value >> 16),
                        uint8_t(patch.value >> 24)};
    out.seekp(static_cast<std::streamoff>(patch.offset));
    out.write(reinterpret_cast<const char*>(field), patch.width);
    bytes = fs::file_size(path);
    ::setenv("MIRENDALE_DEVICE_DIR", folder.Dir().c_str(), 1);
    ok = static_cast<bool>(out);
  }
};

template <class Scanner>
bool SweepEnds(const std::string& bsd, RecordingDelegate& delegate) {
  Scanner scanner;
  scanner.delegate = &delegate;
  auto done = std::async(std::launch::async, [&] { scanner.formattedScan(bsd, "/V/"); });
  // A sweep past the device's end runs for hours: stop it so the failure shows.
  const bool ended = done.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  if (!ended) scanner.setIsStop(true);
  return ended;
}

class HostileBootTest : public ::testing::TestWithParam<HostileBoot> {};

TEST_P(HostileBootTest, FormattedSweepStaysOnTheDevice) {
  const HostileBoot& patch = GetParam();
  PatchedImage image(patch);
  ASSERT_TRUE(image.ok);
  const ManifestVolume geometry = ReadManifestVolume(patch.image);
  ASSERT_GT(geometry.clusterSize, 0u);
  RecordingDelegate delegate;
  bool ended = false;
  if (patch.image.rfind("fat16", 0) == 0) {
    ended = SweepEnds<ScanFAT16>(image.bsd, delegate);
  } else if (patch.image.rfind("fat32", 0) == 0) {
    ended = SweepEnds<ScanFAT32>(image.bsd, delegate);
  } else {
    ended = SweepEnds<ScanExFAT>(image.bsd, delegate);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(delegate.completions, 1);
  EXPECT_TRUE(delegate.failures.empty());
  // The sweep's total is the clusters the device holds, not the boot sector's claim (a larger
  // claimed cluster size only makes it smaller).
  EXPECT_LE(delegate.lastProgress.second, image.bytes / geometry.clusterSize + 2);
}

INSTANTIATE_TEST_SUITE_P(Fields, HostileBootTest,
                         ::testing::Values(HostileBoot{"fat32_total_sectors", "fat32-formatted", 32, 0x23BA2970, 4},
                                           HostileBoot{"fat16_total_sectors", "fat16-formatted", 32, 0x095E9F1C, 4},
                                           HostileBoot{"exfat_cluster_shift", "exfat-formatted", 109, 16, 1},
                                           HostileBoot{"exfat_cluster_count", "exfat-formatted", 92, 0xFFFFFFFF, 4}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
