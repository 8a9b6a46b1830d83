// Records stay on the device and in the scanned range: a header that claims more than is there
// gives a record of the bytes that are there.
#include "CarvingTestSupport.h"
#include "NSSuperRecover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr int64_t kStep = 512;
constexpr size_t kImageBytes = 1 << 20;
// 104857600 bytes, a hundred times the image, so both claims run past any end used here.
constexpr uint32_t kClaimed = 100u << 20;
// Lies below the 512 KiB end of the range case, while the bitmap at 1040384 lies beyond it; that
// case therefore expects the font alone.
constexpr size_t kWoffAt = 256 * 1024;
constexpr size_t kBmpAt = kImageBytes - 8 * 1024;

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// WOFF stores its numbers big-endian, BMP little-endian, hence the two writers. kClaimed is
// 0x06400000 and is written here as 06 40 00 00.
void PutBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + 3 - k] = static_cast<uint8_t>(value >> (8 * k));
}

// A zero image with a web font and a bitmap whose headers each claim 100 MiB.
std::vector<uint8_t> ImageWithOversizedHeaders() {
  std::vector<uint8_t> image(kImageBytes, 0);
  std::memcpy(&image[kWoffAt], "wOFF\0\1\0\0", 8);
  // The total length field of the WOFF header.
  PutBe32(image, kWoffAt + 8, kClaimed);
  std::memcpy(&image[kBmpAt], "BM", 2);
  PutLe32(image, kBmpAt + 2, kClaimed);
  // Pixel data begins after the 14-byte file header and the 40-byte info header, whose size goes
  // in next: 14 + 40 = 54.
  PutLe32(image, kBmpAt + 10, 54);
  PutLe32(image, kBmpAt + 14, 40);
  return image;
}

struct DataEndCase {
  const char* name;
  int64_t window;
  int64_t end;  // the scanned range's end, 0 for the device's
  std::vector<RecordedFile> expected;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const DataEndCase& c, std::ostream* out) { *out << c.name; }

class DeepScanDataEnd : public testing::TestWithParam<DataEndCase> {};

TEST_P(DeepScanDataEnd, AFileCutByTheEndIsReportedWithTheBytesThatAreThere) {
  const DataEndCase& c = GetParam();
  TempFile disk(ImageWithOversizedHeaders());
  RecordingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.initFileSupport(std::nullopt);
  engine.SetScanBlockSize(static_cast<int32_t>(kStep));
  engine.SetReadBlockSize(static_cast<int32_t>(c.window));
  engine.DeepScan(disk.Path(), 0, c.end, 0);
  EXPECT_EQ(delegate.Files(), c.expected);
  EXPECT_EQ(delegate.completions, 1);
}

// The font runs from 262144 to the device end at 1048576, so 786432 bytes are expected; the range
// end at 524288 leaves 262144. The bitmap lies inside the font's claimed extent and is still
// expected as a record of its own, with 8192 bytes. The 8 MiB window is larger than the whole
// image.
INSTANTIATE_TEST_SUITE_P(
    Table, DeepScanDataEnd,
    testing::Values(DataEndCase{"DeviceEnd",
                                65536,
                                0,
                                {{kWoffAt, kImageBytes - kWoffAt, "woff"}, {kBmpAt, kImageBytes - kBmpAt, "bmp"}}},
                    DataEndCase{"DeviceEndEightMebibyteWindow",
                                8 << 20,
                                0,
                                {{kWoffAt, kImageBytes - kWoffAt, "woff"}, {kBmpAt, kImageBytes - kBmpAt, "bmp"}}},
                    DataEndCase{"RangeEnd", 65536, 512 * 1024, {{kWoffAt, 512 * 1024 - kWoffAt, "woff"}}}),
    [](const testing::TestParamInfo<DataEndCase>& info) { return std::string(info.param.name); });
}  // namespace
