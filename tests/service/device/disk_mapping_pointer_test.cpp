#include <gtest/gtest.h>

#include "CDiskMappingPointer.h"
#include "FakeKext.h"
#include "NSKextManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kImageBytes = 1048576 + 65536 + 1000;  // not a whole number of windows

// Expected byte at an absolute offset: every 8-byte word holds its own offset.
uint8_t PatternByte(int64_t offset) {
  if (offset >= kImageBytes) return 0;
  const int64_t word = offset - offset % 8;
  return static_cast<uint8_t>(static_cast<uint64_t>(word) >> (8 * (offset % 8)));
}

// A folder with the patterned image "img", set as the device folder, and a
// shared kernel-extension client that is not loaded.
class ReaderFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("mirendale-disk-reader-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::vector<uint8_t> bytes(kImageBytes);
    for (int64_t i = 0; i < kImageBytes; ++i) bytes[i] = PatternByte(i);
    std::ofstream(dir_ / "img", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ::setenv("MIRENDALE_DEVICE_DIR", dir_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    NSKextManager::InstallSharedInstance(nullptr);
    ::unsetenv("MIRENDALE_DEVICE_DIR");
    fs::remove_all(dir_);
  }
  void SetUp() override {
    host_ = std::make_shared<fake_kext::Host>(dir_ / "kext");
    auto source = std::make_unique<fake_kext::Source>();
    system_ = std::make_shared<fake_kext::System>(std::move(source));
    NSKextManager::InstallSharedInstance(std::make_unique<NSKextManager>(system_, host_));
  }

  static std::string Image() { return (dir_ / "img").string(); }

  // The bytes at m_pBuffer + m_Pos onwards match the device at the absolute position.
  static void ExpectWindowMatches(const CDiskMappingPointer& reader, int64_t count) {
    const int64_t absolute = reader.m_Base + reader.m_Pos;
    for (int64_t i = 0; i < count; ++i) {
      ASSERT_EQ(reader.m_pBuffer[reader.m_Pos + i], PatternByte(absolute + i)) << "at " << absolute + i;
    }
  }

  static fs::path dir_;
  std::shared_ptr<fake_kext::Host> host_;
  std::shared_ptr<fake_kext::System> system_;
};

fs::path ReaderFixture::dir_;
std::mutex arrivalsLock;

// Construction arguments and the reader they give.
struct ConstructCase {
  int64_t start, end, resume, window;
  uint32_t unit;
  int32_t error;
  int64_t base, pos, endRounded, windowBytes;
};

class ReaderConstruction : public ReaderFixture, public testing::WithParamInterface<ConstructCase> {};

TEST_P(ReaderConstruction, PlacesTheFirstWindowOrRefuses) {
  const auto& c = GetParam();
  CDiskMappingPointer reader(Image(), c.start, c.end, c.resume, c.window, c.unit);
  ASSERT_EQ(reader.m_ErrorCode, c.error);
  if (c.error != 0) {
    EXPECT_EQ(reader.m_ReadCount, 0u);
    return;
  }
  EXPECT_EQ(reader.m_Base, c.base);
  EXPECT_EQ(reader.m_Pos, c.pos);
  EXPECT_EQ(reader.m_End, c.endRounded);
  EXPECT_EQ(reader.m_ReadBlockBytes, c.windowBytes);
  EXPECT_EQ(reader.m_DiskSize, kImageBytes);
  EXPECT_EQ(reader.m_ReadCount, 1u);
  EXPECT_FALSE(reader.m_ReadFailed);
  EXPECT_EQ(reader.m_SavedBase, reader.m_Base);
  ExpectWindowMatches(reader, std::min<int64_t>(64, kImageBytes - reader.m_Base - reader.m_Pos));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderConstruction,
    testing::Values(
        ConstructCase{0, 0, 0, 0, 512, 0, 0, 0, 0, 8388608},  // window 0 means 8 MiB
        ConstructCase{1000, 0, 0, 4096, 512, 0, 512, 488, 0, 4096},
        ConstructCase{0, 1000, 0, 4096, 512, 0, 0, 0, 512, 4096},
        ConstructCase{0, 0, 1048576, 4096, 512, 0, 1048576, 0, 0, 4096},
        ConstructCase{0, 0, -5, 4096, 512, 0, 0, 0, 0, 4096},  // a negative resume offset is ignored
        // At the device end the window moves back to the window-aligned offset.
        ConstructCase{kImageBytes + 8, 0, 0, 65536, 8, 0, 1114112, kImageBytes + 8 - 1114112, 0, 65536},
        ConstructCase{0, 0, 0, 4096, 0, -1, 0, 0, 0, 0},           // unit 0
        ConstructCase{0, 0, 0, 4096, 384, -1, 0, 0, 0, 0},         // unit not a power of two
        ConstructCase{0, 0, 0, 4096, 0xFFFFFE00u, -1, 0, 0, 0, 0},  // a negative unit
        ConstructCase{0, 0, 0, 1000, 512, -1, 0, 0, 0, 0},         // window not a multiple of the unit
        ConstructCase{0, 0, 0, -4096, 512, -1, 0, 0, 0, 0},
        ConstructCase{0, 0, 0, 536870912, 512, -1, 0, 0, 0, 0},    // above 256 MiB
        ConstructCase{-1, 0, 0, 4096, 512, -1, 0, 0, 0, 0},        // negative start
        ConstructCase{4096, 0, INT64_MAX, 4096, 512, -1, 0, 0, 0, 0}));

TEST_F(ReaderFixture, ServesTheFirstHalfWindowWithoutReading) {
  CDiskMappingPointer reader(Image(), 8192, 0, 0, 4096, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  const int64_t base = reader.m_Base;
  ASSERT_TRUE(reader.SetDiskPointer(base + 1024));
  ASSERT_TRUE(reader.SetDiskPointer(base + 1536 + 7));  // 1536 = half window - unit
  EXPECT_EQ(reader.m_ReadCount, 1u);
  EXPECT_EQ(reader.m_Pos, 1543);
  EXPECT_EQ(reader.GetCurrentPosFromMen(), 2048);
  ExpectWindowMatches(reader, 2048);
  ASSERT_TRUE(reader.SetDiskPointer(base + 2048));
  EXPECT_EQ(reader.m_ReadCount, 2u);
  EXPECT_EQ(reader.m_Base, base + 2048);
  EXPECT_EQ(reader.m_Pos, 0);
  ExpectWindowMatches(reader, 4096);
  ASSERT_TRUE(reader.SetDiskPointer(base + 100));  // backwards: reload
  EXPECT_EQ(reader.m_ReadCount, 3u);
  EXPECT_EQ(reader.m_Pos, 100);
}

TEST_F(ReaderFixture, PositionsBeyondTheDeviceChangeNothing) {
  CDiskMappingPointer reader(Image(), 0, 0, 0, 4096, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  EXPECT_FALSE(reader.SetDiskPointer(kImageBytes + 1));
  EXPECT_FALSE(reader.SetDiskPointer(-1));
  EXPECT_EQ(reader.m_Pos, 0);
  EXPECT_EQ(reader.m_Base, 0);
  EXPECT_EQ(reader.m_ReadCount, 1u);
  ASSERT_TRUE(reader.SetDiskPointer(kImageBytes));
  EXPECT_EQ(reader.m_Base + reader.m_Pos, kImageBytes);
  EXPECT_EQ(reader.m_pBuffer[reader.m_Pos], 0);  // past the end: zero
  EXPECT_FALSE(reader.m_ReadFailed);
}

TEST_F(ReaderFixture, SeekFromOriginAndAfterSeek) {
  CDiskMappingPointer reader(Image(), 4096 + 8, 0, 0, 4096, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  reader.SaveOrigin();
  EXPECT_FALSE(reader.SeekFromOrigin(100));  // inside the saved half window
  EXPECT_EQ(reader.m_ReadCount, 1u);
  EXPECT_TRUE(reader.SeekFromOrigin(65536));
  EXPECT_EQ(reader.m_Base + reader.m_Pos, 4096 + 8 + 65536);
  ExpectWindowMatches(reader, 2048);
  EXPECT_FALSE(reader.SeekFromOrigin(INT64_MAX));
  EXPECT_EQ(reader.AfterSeek(), 4096);
  EXPECT_EQ(reader.m_Pos, 8);
  ExpectWindowMatches(reader, 2048);
  EXPECT_EQ(reader.GetoCurrentPosFromMen(), 2048 - 8);  // the origin's mark is 0, its position 8
}

TEST_F(ReaderFixture, SwapBufAlternatesHalvesAndZeroFillsPastTheEnd) {
  constexpr int64_t kWindow = 65536 * 2;
  CDiskMappingPointer reader(Image(), 0, 0, 0, kWindow, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  uint8_t* const ring = reader.m_RingBuffer;
  reader.SwapBuf();
  EXPECT_EQ(reader.m_pBuffer, ring + kWindow);
  reader.SwapBuf();
  EXPECT_EQ(reader.m_pBuffer, ring);
  EXPECT_EQ(reader.m_Base, 2 * kWindow);
  ExpectWindowMatches(reader, kWindow);
  // Sweep to the end: each window one read; the last half window is zero, never stale.
  while (reader.m_Base + kWindow < kImageBytes) reader.SwapBuf();
  EXPECT_EQ(reader.m_ReadCount, static_cast<uint64_t>(reader.m_Base / kWindow + 1));
  ExpectWindowMatches(reader, kWindow);
  reader.SwapBuf();  // entirely past the end: no read, all zero
  for (int64_t i = 0; i < kWindow; ++i) ASSERT_EQ(reader.m_pBuffer[i], 0);
  EXPECT_EQ(reader.m_ReadCount, static_cast<uint64_t>((reader.m_Base - kWindow) / kWindow + 1));
  EXPECT_FALSE(reader.m_ReadFailed);
}

TEST_F(ReaderFixture, ReadAheadMovesNothingAndReadsEachWindowOnce) {
  constexpr int64_t kWindow = 65536 * 2;
  CDiskMappingPointer reader(Image(), 0, 0, 0, kWindow, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  // Asked before every swap, past the device end too: the same windows as the plain sweep, one read each.
  while (reader.m_Base < kImageBytes) {
    const uint8_t* const window = reader.m_pBuffer;
    reader.ReadAhead();
    EXPECT_EQ(reader.m_pBuffer, window);
    ExpectWindowMatches(reader, kWindow - reader.m_Pos);
    reader.SwapBuf();
  }
  EXPECT_EQ(reader.m_ReadCount, static_cast<uint64_t>((kImageBytes + kWindow - 1) / kWindow));
  EXPECT_FALSE(reader.m_ReadFailed);
}

// What a caller does between ReadAhead and SwapBuf.
enum class Between {
  kNothing,
  kCopyPastTheWindow,  // CopyBytes reads outside the window
  kMoveInsideTheHalf,  // SetDiskPointer served without reading
  kMoveOn,             // SetDiskPointer three quarters on: a new window, the read-ahead useless
  kSeekAndReturn,      // SeekFromOrigin far away, then AfterSeek back to the same window
  kCopyTheReader,      // a second reader from this one, moved elsewhere
};

// A sweep over a copy of the image; the copy shrinks to `deviceBytes` after the reader has
// learnt its size, so reads past that point come up short.
struct SweepCase {
  const char* name;
  int64_t window;
  int64_t start;
  int64_t deviceBytes;
  Between between;
  int swapsBeforeDestruction;  // destroyed right after a ReadAhead; -1 sweeps past the end
};

// What the caller sees after each swap, and what the sweep logged.
struct Snapshot {
  int64_t base, pos, half;
  bool failed;
  uint64_t reads;
  std::vector<uint8_t> window;
};
// A part of a window read ahead in parts, as its reading thread handed it on.
struct Arrival {
  int64_t base;  // the window's device offset
  size_t from, len;
  bool matched;  // its bytes were the device's when handed on
  bool operator<(const Arrival& other) const { return base != other.base ? base < other.base : from < other.from; }
};
struct Sweep {
  std::vector<Snapshot> windows;
  std::string log;
  std::vector<Arrival> arrivals;
};

enum class Ahead { kNone, kWhole, kInParts };

class ReadAheadSweeps : public ReaderFixture, public testing::WithParamInterface<SweepCase> {
 protected:
  // Sweeps the case's device with or without reading ahead; checks each window against the device.
  static Sweep Run(const SweepCase& c, Ahead readAhead) {
    const fs::path device = dir_ / (std::string("sweep-") + c.name);
    fs::copy_file(Image(), device, fs::copy_options::overwrite_existing);
    Sweep sweep;
    testing::internal::CaptureStderr();
    {
      CDiskMappingPointer reader(device.string(), c.start, 0, 0, c.window, 512);
      EXPECT_EQ(reader.m_ErrorCode, 0);
      if (reader.m_ErrorCode == 0) {
        if (c.deviceBytes < kImageBytes) fs::resize_file(device, static_cast<uintmax_t>(c.deviceBytes));
        Walk(c, readAhead, reader, sweep);
      }
    }
    sweep.log = testing::internal::GetCapturedStderr();
    fs::remove(device);
    return sweep;
  }

  static void Walk(const SweepCase& c, Ahead readAhead, CDiskMappingPointer& reader, Sweep& sweep) {
    const int64_t window = c.window;
    for (int swaps = 0;; ++swaps) {
      const auto* const half = reader.m_pBuffer;
      sweep.windows.push_back({reader.m_Base, reader.m_Pos, half - reader.m_RingBuffer, reader.m_ReadFailed,
                               reader.m_ReadCount, std::vector<uint8_t>(half, half + window)});
      for (int64_t i = 0; i < window; ++i) {
        const int64_t at = reader.m_Base + i;
        ASSERT_EQ(half[i], at < c.deviceBytes ? PatternByte(at) : 0) << "window at " << reader.m_Base << " byte " << i;
      }
      if (reader.m_Base >= kImageBytes) return;
      if (readAhead == Ahead::kWhole) reader.ReadAhead();
      if (readAhead == Ahead::kInParts) {
        const int64_t next = reader.m_Base + window;
        reader.ReadAheadInParts(
            static_cast<size_t>(std::max<int64_t>(512, window / 8)), 3,
            [&sweep, next, deviceBytes = c.deviceBytes](const uint8_t* bytes, size_t from, size_t len) {
              bool matched = true;
              for (size_t i = from; i < from + len; ++i) {
                const int64_t at = next + static_cast<int64_t>(i);
                matched = matched && bytes[i] == (at < deviceBytes ? PatternByte(at) : 0);
              }
              const std::lock_guard<std::mutex> hold(arrivalsLock);
              sweep.arrivals.push_back({next, from, len, matched});
            });
      }
      if (swaps == c.swapsBeforeDestruction) return;
      reader.SaveOrigin();
      uint8_t bytes[64];
      switch (c.between) {
        case Between::kNothing:
          break;
        case Between::kCopyPastTheWindow:
          reader.CopyBytes(reader.m_Base + window - 16, bytes, sizeof bytes);
          for (int i = 0; i < 64; ++i) {
            const int64_t at = reader.m_Base + window - 16 + i;
            ASSERT_EQ(bytes[i], at < c.deviceBytes ? PatternByte(at) : 0);
          }
          break;
        case Between::kMoveInsideTheHalf:
          if (reader.m_Base + window / 4 + 3 <= kImageBytes) {
            ASSERT_TRUE(reader.SetDiskPointer(reader.m_Base + window / 4 + 3));
          }
          break;
        case Between::kMoveOn:
          if (!reader.SetDiskPointer(std::min(reader.m_Base + window * 3 / 4, kImageBytes))) return;
          break;
        case Between::kSeekAndReturn:
          reader.SeekFromOrigin(window * 3);
          reader.AfterSeek();
          break;
        case Between::kCopyTheReader: {
          CDiskMappingPointer copy(reader);
          ASSERT_EQ(std::memcmp(copy.m_pBuffer, reader.m_pBuffer, static_cast<size_t>(window)), 0);
          copy.ReadAhead();  // a copy's m_NextHalf names its only window: nothing is read ahead
          copy.SetDiskPointer(kImageBytes / 2);
          break;
        }
      }
      reader.SwapBuf();
    }
  }
};

TEST_P(ReadAheadSweeps, GiveTheWindowsFlagsAndLogOfReadingEachWindowWhenSwapped) {
  const SweepCase& c = GetParam();
  const Sweep plain = Run(c, Ahead::kNone);
  for (const Ahead mode : {Ahead::kWhole, Ahead::kInParts}) {
    SCOPED_TRACE(mode == Ahead::kWhole ? "read ahead whole" : "read ahead in parts");
    const Sweep ahead = Run(c, mode);
    ASSERT_EQ(ahead.windows.size(), plain.windows.size());
    // A read-ahead that a move made useless is a read the plain sweep never made; one in parts
    // counts a read per part.
    const bool countsMatch = c.between != Between::kMoveOn && mode == Ahead::kWhole;
    // Every window read in parts was handed on part by part, each part once, the whole window.
    std::vector<Arrival> arrivals = ahead.arrivals;
    std::sort(arrivals.begin(), arrivals.end());
    for (size_t i = 0; i < arrivals.size(); ++i) {
      EXPECT_TRUE(arrivals[i].matched) << arrivals[i].base << "+" << arrivals[i].from;
      const bool firstOfWindow = i == 0 || arrivals[i - 1].base != arrivals[i].base;
      EXPECT_EQ(arrivals[i].from, firstOfWindow ? 0 : arrivals[i - 1].from + arrivals[i - 1].len);
      const bool lastOfWindow = i + 1 == arrivals.size() || arrivals[i + 1].base != arrivals[i].base;
      if (lastOfWindow) {
        EXPECT_EQ(arrivals[i].from + arrivals[i].len, static_cast<size_t>(c.window));
      }
    }
    if (mode == Ahead::kInParts && plain.windows.size() > 2) {
      EXPECT_FALSE(arrivals.empty());
    }
    for (size_t i = 0; i < plain.windows.size(); ++i) {
      const Snapshot& p = plain.windows[i];
      const Snapshot& a = ahead.windows[i];
      EXPECT_EQ(a.base, p.base) << i;
      EXPECT_EQ(a.pos, p.pos) << i;
      EXPECT_EQ(a.half, p.half) << i;
      EXPECT_EQ(a.failed, p.failed) << i;
      if (countsMatch) {
        EXPECT_EQ(a.reads, p.reads) << i;
      }
      ASSERT_TRUE(a.window == p.window) << "window " << i << " at " << p.base;
    }
    EXPECT_EQ(ahead.log, plain.log);
    EXPECT_EQ(plain.windows.back().failed, c.deviceBytes < kImageBytes && c.swapsBeforeDestruction < 0);
    if (plain.windows.back().failed) {
      EXPECT_NE(plain.log.find("open: "), std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadAheadSweeps,
                         testing::Values(SweepCase{"small", 4096, 0, kImageBytes, Between::kNothing, -1},
                                         SweepCase{"wide", 131072, 0, kImageBytes, Between::kNothing, -1},
                                         SweepCase{"unaligned", 65536, 4096 + 8, kImageBytes, Between::kNothing, -1},
                                         // Short reads: inside a window, and from a window's start on.
                                         SweepCase{"shrunk", 65536, 0, 3 * 65536 + 1000, Between::kNothing, -1},
                                         SweepCase{"cut", 65536, 0, 4 * 65536, Between::kNothing, -1},
                                         SweepCase{"copybytes", 65536, 0, kImageBytes, Between::kCopyPastTheWindow, -1},
                                         SweepCase{"copyshrunk", 65536, 0, 5 * 65536 - 40, Between::kCopyPastTheWindow,
                                                   -1},
                                         SweepCase{"inside", 65536, 0, kImageBytes, Between::kMoveInsideTheHalf, -1},
                                         SweepCase{"moveon", 65536, 0, kImageBytes, Between::kMoveOn, -1},
                                         SweepCase{"seekback", 65536, 0, kImageBytes, Between::kSeekAndReturn, -1},
                                         SweepCase{"copy", 65536, 0, kImageBytes, Between::kCopyTheReader, -1},
                                         SweepCase{"destroyed", 131072, 0, kImageBytes, Between::kNothing, 2},
                                         SweepCase{"destroyedfirst", 4096, 0, kImageBytes, Between::kNothing, 0}),
                         [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

TEST_F(ReaderFixture, ShortReadInsideTheDeviceIsAFailureWithZeroTail) {
  const fs::path copy = dir_ / "shrinking";
  fs::copy_file(Image(), copy, fs::copy_options::overwrite_existing);
  CDiskMappingPointer reader(copy.string(), 0, 0, 0, 65536, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  fs::resize_file(copy, 65536 + 100);  // the device loses bytes after the reader learnt its size
  ASSERT_TRUE(reader.SetDiskPointer(65536));
  EXPECT_TRUE(reader.m_ReadFailed);
  ExpectWindowMatches(reader, 100);
  for (int64_t i = 100; i < 65536; ++i) ASSERT_EQ(reader.m_pBuffer[i], 0) << i;
  fs::remove(copy);
}

// A size of 0 is what a detached loop device reads: nothing it answers is data, and a read that
// brings nothing is a failure rather than the end of a device of unknown size.
TEST_F(ReaderFixture, ADeviceWhoseSizeReadsZeroFailsEveryRead) {
  const fs::path emptied = dir_ / "emptied";
  std::ofstream(emptied).close();
  CDiskMappingPointer reader(emptied.string(), 0, 0, 0, 65536, 512);
  EXPECT_EQ(reader.m_DiskSize, 0);
  EXPECT_TRUE(reader.m_ReadFailed);
  uint8_t bytes[64];
  std::memset(bytes, 0xAA, sizeof bytes);
  EXPECT_FALSE(reader.CopyBytes(70000, bytes, sizeof bytes));
  EXPECT_TRUE(std::all_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b == 0; }));
  fs::remove(emptied);
}

TEST_F(ReaderFixture, CopyBytesServesTheWindowAndReadsOnlyOutsideIt) {
  CDiskMappingPointer reader(Image(), 0, 0, 0, 4096, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  uint8_t bytes[64];
  ASSERT_TRUE(reader.CopyBytes(4096 - 64, bytes, sizeof bytes));
  EXPECT_EQ(reader.m_ReadCount, 1u);
  ASSERT_TRUE(reader.CopyBytes(4096 - 32, bytes, sizeof bytes));  // straddles the window's end
  EXPECT_EQ(reader.m_ReadCount, 2u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], PatternByte(4096 - 32 + i));
  ASSERT_TRUE(reader.CopyBytes(kImageBytes - 10, bytes, sizeof bytes));  // zero past the end
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], PatternByte(kImageBytes - 10 + i));
  EXPECT_EQ(reader.m_Base, 0);  // the window never moved
}

TEST_F(ReaderFixture, OpensABsdNameThroughTheDeviceFolder) {
  CDiskMappingPointer reader("img", 0, 0, 0, 4096, 512);
  EXPECT_EQ(reader.m_ErrorCode, 0);
  EXPECT_FALSE(reader.m_bKext);
  EXPECT_EQ(reader.m_DiskSize, kImageBytes);
  EXPECT_EQ(reader.m_SectorSize, 512u);
}

// A record names its device; a file of the working folder by that name is not it.
TEST_F(ReaderFixture, ABareNameIsNeverAFileOfTheWorkingFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  ::setenv("MIRENDALE_DEVICE_DIR", (dir_ / "kext").c_str(), 1);
  CDiskMappingPointer reader("img", 0, 0, 0, 4096, 512);
  ::setenv("MIRENDALE_DEVICE_DIR", dir_.c_str(), 1);
  fs::current_path(previous);
  EXPECT_EQ(reader.m_ErrorCode, CDiskMappingPointer::kErrorNoRoute);
}

TEST_F(ReaderFixture, NoRouteWithoutTheKernelExtension) {
  CDiskMappingPointer reader("nosuchdisk", 0, 0, 0, 4096, 512);
  EXPECT_EQ(reader.m_ErrorCode, CDiskMappingPointer::kErrorNoRoute);
  EXPECT_EQ(reader.m_pBuffer, nullptr);
  EXPECT_FALSE(reader.SetDiskPointer(0));
  uint8_t byte = 1;
  EXPECT_FALSE(reader.CopyBytes(0, &byte, 1));
  EXPECT_EQ(byte, 0);
}

TEST_F(ReaderFixture, ReadsThroughTheKernelExtensionWhenNothingElseOpens) {
  ASSERT_TRUE(NSKextManager::shareInstance().LoadKext());
  CDiskMappingPointer reader("sdz", 8192 + 3, 0, 0, 16384, 512);
  ASSERT_EQ(reader.m_ErrorCode, 0);
  EXPECT_TRUE(reader.m_bKext);
  EXPECT_EQ(reader.m_DiskSize, int64_t{1} << 30);
  EXPECT_EQ(reader.m_pBuffer[reader.m_Pos], fake_kext::DiskByte("sdz", 8192 + 3));
  EXPECT_EQ(reader.m_pBuffer[reader.m_Pos + 8192], fake_kext::DiskByte("sdz", 8192 + 3 + 8192));
  ASSERT_TRUE(reader.SetDiskPointer(1 << 20));
  EXPECT_EQ(reader.m_pBuffer[reader.m_Pos], fake_kext::DiskByte("sdz", 1 << 20));
  EXPECT_FALSE(reader.m_ReadFailed);
}

TEST_F(ReaderFixture, ACopyKeepsItsWindowAndTheDescriptorClosesOnce) {
  int fd = -1;
  {
    CDiskMappingPointer reader(Image(), 1000, 0, 0, 4096, 512);
    ASSERT_EQ(reader.m_ErrorCode, 0);
    fd = reader.m_fd;
    {
      CDiskMappingPointer copy(reader);
      EXPECT_EQ(copy.m_fd, fd);
      EXPECT_EQ(copy.m_Base + copy.m_Pos, 1000);
      ExpectWindowMatches(copy, 2048);
      ASSERT_TRUE(copy.SetDiskPointer(500000));
      ExpectWindowMatches(copy, 2048);
      ExpectWindowMatches(reader, 2048);  // the original's window is untouched
    }
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
