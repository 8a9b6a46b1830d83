/*
 * Exercises KextSystem and the block source beneath it. A bundle is loaded first, then the service
 * is opened, and calls carrying raw byte structures go through it to the source. A fake source
 * records what is passed down, which checks the decoding without a device; the last test reads a
 * real image file through the device source instead.
 */
#include <gtest/gtest.h>

#include "KextStandIn.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Opens and reads succeed whatever is asked, so a refused call in these tests comes from
// KextSystem. Names and offsets are kept in the order they arrive.
class FakeSource : public iokit::KextBlockSource {
 public:
  std::optional<uint64_t> Open(const std::string& bsdName) override {
    opened.push_back(bsdName);
    return 10000;
  }
  bool ReadBlock(uint64_t offset, uint8_t* block) override {
    offsets.push_back(offset);
    std::memset(block, 0xAB, iokit::kKextBlockBytes);
    return true;
  }
  std::vector<std::string> opened;
  std::vector<uint64_t> offsets;
};

// Follows the required order: opening fails before a load, and a load fails when the bundle's
// folder is missing.
TEST(KextStandIn, LoadNeedsABundleFolderAndServiceNeedsALoad) {
  iokit::KextSystem system(std::make_unique<FakeSource>());
  EXPECT_FALSE(system.OpenService());
  EXPECT_EQ(system.LoadKextWithURL("/nonexistent/SovrenKext.kext"), iokit::kKextReturnBundleMissing);
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const auto bundle = std::filesystem::temp_directory_path() / ("mirendale-kext-bundle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bundle);
  EXPECT_EQ(system.LoadKextWithURL(bundle), iokit::kKextReturnSuccess);
  EXPECT_TRUE(system.OpenService());
  // An identifier that is not the loaded one is refused and leaves the bundle loaded, so the next
  // unload can still succeed.
  EXPECT_NE(system.UnloadKextWithIdentifier("other.id"), iokit::kKextReturnSuccess);
  EXPECT_EQ(system.UnloadKextWithIdentifier("com.sovren.data.recovery.kext"), iokit::kKextReturnSuccess);
  // Unloading also ends the open service; no separate close is called.
  EXPECT_FALSE(system.IsServiceOpen());
  std::filesystem::remove_all(bundle);
}

TEST(KextStandIn, UserClientCallsDecodeTheirStructures) {
  auto source = std::make_unique<FakeSource>();
  // Taken before the move, as source is null afterwards; it may be used only while the system
  // holds the object.
  FakeSource* fake = source.get();
  struct Loaded : iokit::KextSystem {
    using KextSystem::KextSystem;
    // Marks the bundle as loaded without looking for a folder, so this test needs nothing on disk.
    int32_t LoadKextWithURL(const std::string&) override {
      loaded_ = true;
      return 0;
    }
  } system(std::move(source));
  system.LoadKextWithURL("");
  ASSERT_TRUE(system.OpenService());

  uint8_t open[iokit::kOpenDiskRequestBytes] = {'s', 'd', 'b', 0};
  uint8_t size[8] = {};
  ASSERT_TRUE(system.CallStructMethod(iokit::kSelectorOpenDisk, open, sizeof open, size, sizeof size));
  EXPECT_EQ(fake->opened, std::vector<std::string>{"sdb"});
  // The size comes back little-endian: 10000 is 0x2710, so the bytes are 0x10 and 0x27, and 16 +
  // 39 * 256 = 10000.
  EXPECT_EQ(size[0] | (size[1] << 8), 10000);

  // The offset starts at byte 8. Byte 12 is its fifth byte, so reading only 32 bits would give
  // 4096 instead of 4294971392.
  uint8_t read[iokit::kReadMediaRequestBytes] = {};
  read[8] = 0x00;
  read[9] = 0x10;  // offset 4096, little-endian
  read[12] = 0x01;  // + 2^32
  std::vector<uint8_t> block(iokit::kKextBlockBytes);
  ASSERT_TRUE(system.CallStructMethod(iokit::kSelectorReadBlock, read, sizeof read, block.data(), block.size()));
  EXPECT_EQ(fake->offsets, std::vector<uint64_t>{4096 + (uint64_t{1} << 32)});
  EXPECT_EQ(block[4095], 0xAB);

  // Wrong sizes and a name without its NUL are refused.
  EXPECT_FALSE(system.CallStructMethod(iokit::kSelectorReadBlock, read, sizeof read, block.data(), 512));
  uint8_t unterminated[iokit::kOpenDiskRequestBytes];
  std::memset(unterminated, 'x', sizeof unterminated);
  EXPECT_FALSE(system.CallStructMethod(iokit::kSelectorOpenDisk, unterminated, sizeof unterminated, size, 8));
  // The sizes are those of a valid block read, so it is the selector that gets refused.
  EXPECT_FALSE(system.CallStructMethod(7, read, sizeof read, block.data(), block.size()));
}

TEST(KextStandIn, DeviceSourceReadsResolvedImagesAndZeroFillsTheTail) {
  const auto dir = std::filesystem::temp_directory_path() / ("mirendale-kext-devices-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<char> bytes(5000, 'q');
  { std::ofstream(dir / "img", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }
  ::setenv("MIRENDALE_DEVICE_DIR", dir.c_str(), 1);
  auto source = iokit::MakeDeviceBlockSource();
  EXPECT_FALSE(source->Open("../img").has_value());
  ASSERT_EQ(source->Open("img"), std::optional<uint64_t>(5000));
  std::vector<uint8_t> block(iokit::kKextBlockBytes, 0xEE);
  ASSERT_TRUE(source->ReadBlock(4096, block.data()));
  // The image has 5000 bytes and the read starts at 4096, so 904 bytes are left, at indexes 0 to
  // 903. The rest must be zeroed, not left at the 0xEE put there before.
  EXPECT_EQ(block[903], 'q');
  EXPECT_EQ(block[904], 0);
  EXPECT_EQ(block[4095], 0);
  // Offset 5000 is the very end of the image: with no byte left the read fails rather than giving
  // a block of zeros.
  EXPECT_FALSE(source->ReadBlock(5000, block.data()));
  ::unsetenv("MIRENDALE_DEVICE_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace
