/*
 * Runs image carving handlers on small disk images and checks whether they accept the data and
 * what size and extension they report. Size does the work for the tests: it puts file bytes behind
 * a prefix, opens the image through a CDiskMappingPointer, lets the handler examine it at the
 * prefix and folds the flagged answers into an Outcome. One group compares that Outcome at offset
 * 0 and behind 1237 bytes, for single handlers and for the module bridge. The other edits a sample
 * or narrows the reader's window and compares with the verdict and size its row expects.
 */
#include "ByteOrder.h"
#include "CDiskMappingPointer.h"
#include "CFileBmpSupport.h"
#include "CFileGifSupport.h"
#include "CFileICOSupport.h"
#include "CFileJpgSupport.h"
#include "CFileOtherSupport.h"
#include "CFilePngSupport.h"
#include "CFilePsdSupport.h"
#include "CarvingTestSupport.h"
#include "TestModules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {
constexpr int64_t kWindow = 65536;

// A size of 0 or an empty ext means the handler did not flag that field, so a missing answer shows
// up in the comparisons.
struct Outcome {
    bool accepted = false;
    bool valid = false;
    uint64_t size = 0;
    std::string ext;
};

// Lays the bytes behind a prefix of the given length in a small image and sizes them there.
Outcome Size(CFileSupport& handler, const std::vector<uint8_t>& file, size_t prefix, int64_t window = kWindow)
{
    std::vector<uint8_t> image = RandomBytes(prefix, 99);
    image.insert(image.end(), file.begin(), file.end());
    // Rounds up to whole 512-byte sectors with at least 512 zero bytes behind the file: 1000 bytes
    // become 1536, and 1024 also become 1536. A handler that counts padding as content therefore
    // reports too large a size.
    image.resize((image.size() + 512 + 511) / 512 * 512, 0);
    // Declared before the reader, so the reader is destroyed first and the file outlives it.
    TempFile disk(image);
    CDiskMappingPointer reader(disk.Path(), 0, 0, 0, window, 512);
    EXPECT_EQ(reader.m_ErrorCode, 0);
    EXPECT_TRUE(reader.SetDiskPointer(static_cast<int64_t>(prefix)));
    // Zeroed so that a flag the handler leaves alone reads as not set.
    SUPERREC_FILEINFO info{};
    info.cbSize = 80;
    Outcome out;
    out.accepted = handler.GetRawFileInfo(reader, &info);
    out.valid = (info.bFlags & FLAG_VALID) && info.bValid;
    out.size = (info.bFlags & FLAG_SIZE) ? info.llFileSize : 0;
    if (info.bFlags & FLAG_EXT)
        out.ext = info.szExtName;
    // Such handlers give their size from the first bytes alone, and that size replaces the one
    // above. The probe is filled from the file, not from the image, so the prefix cannot influence
    // it; a file shorter than the probe leaves zeros at its end.
    if (handler.HasFileSizeAtOnce()) {
        uint8_t probe[kScanProbeBytes] = {};
        std::memcpy(probe, file.data(), std::min(file.size(), sizeof probe));
        out.size = handler.GetFileSizeAtOnce(probe);
    }
    return out;
}

struct Sample {
    const char* file;
    // A factory rather than an instance, so that each test builds its own handler.
    std::function<std::unique_ptr<CFileSupport>()> make;
    const char* ext;
};

const Sample kSamples[] = {
    {"sample.png", [] { return std::make_unique<CFilePngSupport>(); }, "png"},
    {"sample.jpg", [] { return std::make_unique<CFileJpgSupport>(); }, "jpg"},
    {"sample.bmp", [] { return std::make_unique<CFileBmpSupport>(); }, "bmp"},
    {"sample.gif", [] { return std::make_unique<CFileGifSupport>(); }, "gif"},
    {"sample.ico", [] { return std::make_unique<CFileICOSupport>(); }, "ico"},
    {"sample.psd", [] { return std::make_unique<CFilePsdSupport>(); }, "psd"},
};

class OffsetShift : public testing::TestWithParam<Sample> {};
} // namespace

// 1237 is 2 * 512 + 213, so the shifted file starts in the middle of a sector. The size at offset
// 0 is held against the sample's real length first; otherwise two equally wrong answers would
// pass.
TEST_P(OffsetShift, SameSizeAtOffsetZeroAndBehindAnUnalignedPrefix)
{
    const Sample& s = GetParam();
    const auto bytes = ReadSample(s.file);
    auto handler = s.make();
    // Both runs use the same handler object, so state left over from the first run would show as a
    // difference in the second.
    const Outcome atZero = Size(*handler, bytes, 0);
    const Outcome shifted = Size(*handler, bytes, 1237);
    EXPECT_TRUE(atZero.accepted && atZero.valid) << s.file;
    EXPECT_EQ(atZero.size, bytes.size()) << s.file;
    EXPECT_EQ(atZero.ext, s.ext);
    EXPECT_EQ(shifted.accepted, atZero.accepted);
    EXPECT_EQ(shifted.valid, atZero.valid);
    EXPECT_EQ(shifted.size, atZero.size);
    EXPECT_EQ(shifted.ext, atZero.ext);
}

// The extension becomes the test name's suffix. GoogleTest needs these suffixes to be unique, so a
// second sample with the same extension would need another naming rule.
INSTANTIATE_TEST_SUITE_P(Images, OffsetShift, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.ext); });

TEST(OffsetShiftModules, CatalogueMatchesSizeTheSameBehindAPrefix)
{
    for (const auto& file : {MakeTszFile(5000, 3), MakeTrwFile(40, 300)}) {
        std::vector<uint64_t> sizes;
        for (size_t prefix : {size_t{0}, size_t{1237}}) {
            // A fresh bridge for each prefix keeps the two measurements independent.
            CFileOtherSupport bridge(TestModuleList());
            bridge.LoadingFile();
            uint8_t probe[kScanProbeBytes] = {};
            std::memcpy(probe, file.data(), std::min(file.size(), sizeof probe));
            // A failed ASSERT leaves the test, so sizes holds both entries whenever the checks
            // after the inner loop read them.
            ASSERT_TRUE(bridge.GetComplexFileType(probe));
            const Outcome out = Size(bridge, file, prefix);
            EXPECT_TRUE(out.accepted && out.valid);
            sizes.push_back(out.size);
        }
        EXPECT_EQ(sizes[0], file.size());
        EXPECT_EQ(sizes[1], file.size());
    }
}

namespace {
uint32_t Be32(const std::vector<uint8_t>& b, size_t off) { return static_cast<uint32_t>(LoadBe(&b[off], 4)); }
void PutBe32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    // Highest byte first: 30000 is 0x7530 and is stored as 00 00 75 30.
    for (int k = 0; k < 4; ++k)
        b[off + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}
void PutLe32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    // Lowest byte first: 0x100000 is stored as 00 00 10 00.
    for (int k = 0; k < 4; ++k)
        b[off + k] = static_cast<uint8_t>(v >> (8 * k));
}

struct Corruption {
    const char* name;
    const char* file;
    std::function<std::unique_ptr<CFileSupport>()> make;
    // Edits the sample in place before it is laid on the disk, and may also change its length.
    std::function<void(std::vector<uint8_t>&)> change;
    bool accepted;
    bool valid;
    int64_t size; // > 0: exact; < 0: the changed file's length plus this; 0: not checked
    int64_t window = kWindow;
};

class Corrupted : public testing::TestWithParam<Corruption> {};
} // namespace

TEST_P(Corrupted, Outcome)
{
    const Corruption& c = GetParam();
    auto bytes = ReadSample(c.file);
    c.change(bytes);
    auto handler = c.make();
    const Outcome out = Size(*handler, bytes, 0, c.window);
    EXPECT_EQ(out.accepted, c.accepted);
    EXPECT_EQ(out.valid, c.valid);
    if (c.accepted && c.size != 0) {
        // The length is taken after the change. Adding a negative size to the unsigned length
        // wraps round to the intended difference, so -38 gives the length minus 38.
        EXPECT_EQ(out.size, c.size < 0 ? bytes.size() + c.size : static_cast<uint64_t>(c.size));
    }
}

// In the PNG rows, 8 signature bytes, 8 bytes of length and type, the data and a 4-byte checksum
// lead to the second chunk, whose type is 4 bytes further on. A first chunk with 13 data bytes
// thus ends at 8 + 8 + 13 + 4 = 33, the size expected once it is renamed IEND. The PSD length of
// 70000 is chosen to exceed the 65536-byte window. The two GIF rows leave the bytes alone and pass
// windows of 1024 and 2048 instead.
INSTANTIATE_TEST_SUITE_P(
    Images, Corrupted,
    testing::Values(
        Corruption{"png_unknown_chunk", "sample.png", [] { return std::make_unique<CFilePngSupport>(); },
                   [](auto& b) { std::memcpy(&b[8 + 8 + Be32(b, 8) + 4 + 4], "zzzz", 4); }, false, false, 0},
        Corruption{"png_first_chunk_iend", "sample.png", [] { return std::make_unique<CFilePngSupport>(); },
                   [](auto& b) { std::memcpy(&b[12], "IEND", 4); }, true, true, 13 + 20},
        Corruption{"png_truncated", "sample.png", [] { return std::make_unique<CFilePngSupport>(); },
                   [](auto& b) { b.resize(b.size() / 2); }, false, false, 0},
        Corruption{"psd_resources_longer_than_window", "sample.psd", [] { return std::make_unique<CFilePsdSupport>(); },
                   [](auto& b) { PutBe32(b, 30, 70000); }, false, false, 0},
        Corruption{"psd_version_3", "sample.psd", [] { return std::make_unique<CFilePsdSupport>(); },
                   [](auto& b) { b[5] = 3; }, false, false, 0},
        Corruption{"psd_64bit_size", "sample.psd", [] { return std::make_unique<CFilePsdSupport>(); },
                   [](auto& b) {
                       // 30000 x 30000 x 56 channels x 2 bytes: beyond 32 bits, so refused, not wrapped.
                       PutBe32(b, 14, 30000), PutBe32(b, 18, 30000), b[12] = 0, b[13] = 56, b[22] = 0, b[23] = 16;
                   },
                   false, false, 0},
        Corruption{"ico_beyond_one_mebibyte", "sample.ico", [] { return std::make_unique<CFileICOSupport>(); },
                   [](auto& b) { PutLe32(b, 14, 0x100000); }, false, false, 0},
        Corruption{"ico_width_differs_from_height", "sample.ico", [] { return std::make_unique<CFileICOSupport>(); },
                   [](auto& b) { b[7] = 16; }, false, false, 0},
        Corruption{"bmp_offset_not_below_size", "sample.bmp", [] { return std::make_unique<CFileBmpSupport>(); },
                   [](auto& b) { PutLe32(b, 10, 0x7FFFFFFF); }, true, false, 512},
        Corruption{"jpg_tiny_jfif", "tiny.jpg", [] { return std::make_unique<CFileJpgSupport>(); },
                   [](auto&) {}, false, false, 0},
        Corruption{"jpg_no_start_of_scan", "sample.jpg", [] { return std::make_unique<CFileJpgSupport>(); },
                   [](auto& b) { b[20] = 0x00; }, false, false, 0},
        Corruption{"jpg_end_marker_followed_by_data", "sample.jpg", [] { return std::make_unique<CFileJpgSupport>(); },
                   [](auto& b) {
                       // Garbage after the end marker in the same block: the search goes on to a later end.
                       const size_t end = b.size();
                       // Leaves between 513 and 1024 bytes behind the old end, so the later marker
                       // cannot overlap the image: an end at 1000 gives 1536 bytes.
                       b.resize((end / 512 + 2) * 512, 0);
                       b[end] = 0x41;
                       // The new marker's last byte is at length - 39, so the file ends at length
                       // - 38, which is the row's expected size. With 1536 bytes that is 1498.
                       b[b.size() - 40] = 0xFF, b[b.size() - 39] = 0xD9;
                   },
                   true, true, -38},
        Corruption{"gif_descriptor_in_second_half_of_window", "sample.gif",
                   [] { return std::make_unique<CFileGifSupport>(); }, [](auto&) {}, true, true, 789, 1024},
        Corruption{"gif_trailer_beyond_window", "sample.gif", [] { return std::make_unique<CFileGifSupport>(); },
                   [](auto&) {}, true, true, 2075, 2048}),
    [](const testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });
