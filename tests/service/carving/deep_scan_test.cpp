/*
 * Runs the engine's deep scan over disk images written to temporary files and compares what the
 * delegate recorded with what was laid into them. RunScan builds a fresh engine and delegate for a
 * run, and the delegate it returns carries the records, progress, failures and completions that
 * the tests check. Image() supplies one shared image with known offsets; other tests fill their
 * own with random bytes and lay signatures or generated files into them. Around this the tests
 * vary type lists, window and step sizes, stops, the resume offset and two scans in parallel.
 */
#include "CarvingTestSupport.h"
#include "NSSuperRecover.h"
#include "TestModules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <thread>

namespace {
// Holds 65536 / 512 = 128 steps, so the last step of window 0 starts at 65024.
constexpr int64_t kWindow = 65536;
constexpr int64_t kStep = 512;
// Exactly 16 windows, which lets the progress count be checked by plain division.
constexpr size_t kImageBytes = 1024 * 1024;
// Expected for a path that cannot be opened and also for refused window or step sizes; the tests
// compare the whole text and want it once.
const char kCannotOpen[] = "无法访问磁盘";

struct Laid {
    size_t offset;
    std::string sample;
};

// Samples at known offsets in random filler; some at a window's first and last step, one cut
// short, one corrupt, one at the device's last window.
struct ScanImage {
    std::vector<uint8_t> bytes = RandomBytes(kImageBytes, 1234);
    std::vector<RecordedFile> expected;

    ScanImage()
    {
        // Kept in ascending offset, because expected is filled in this order and compared element
        // by element with the reported files.
        const Laid good[] = {
            {0, "sample.png"},                         // first step of window 0
            {kWindow - kStep, "sample.jpg"},           // last step of window 0, runs into window 1
            {2 * kWindow, "sample.gif"},               // first step of window 2
            {2 * kWindow + 8192, "sample.bmp"},
            {3 * kWindow - kStep, "sample.ico"},       // last step of window 2
            {4 * kWindow + 3584, "sample.psd"},
            {kImageBytes - 4096, "sample.gif"},        // the device's last window
        };
        for (const Laid& l : good) {
            const auto data = ReadSample(l.sample);
            LayAt(bytes, l.offset, data);
            // The extension is the last three letters of the sample's name, so "sample.png"
            // expects "png"; a sample with a shorter or longer extension would need another rule.
            expected.push_back({l.offset, data.size(), l.sample.substr(l.sample.size() - 3)});
        }
        // Neither this half file nor the corrupt one below enters expected, so a report of either
        // fails the full comparison.
        auto cut = ReadSample("sample.png");
        cut.resize(cut.size() / 2);
        LayAt(bytes, 6 * kWindow, cut);
        auto corrupt = ReadSample("sample.jpg");
        corrupt[20] = 0; // the segment walk no longer reaches a start of scan
        LayAt(bytes, 7 * kWindow + 1024, corrupt);
    }

    std::vector<RecordedFile> Only(const std::set<std::string>& exts) const
    {
        std::vector<RecordedFile> out;
        for (const auto& f : expected)
            if (exts.count(f.ext))
                out.push_back(f);
        return out;
    }
};

const ScanImage& Image()
{
    // Built on the first call and shared by the tests, hence const: a change made by one test
    // would alter the expectations of the others.
    static const ScanImage image;
    return image;
}

// The prepare hook runs before the handlers are loaded, so format modules set in it are in place
// when initFileSupport is called. Window and step are narrowed to 32 bits on the way to the
// engine, so callers must pass values that fit.
RecordingDelegate RunScan(const std::string& path, const TypeList& types, int64_t window = kWindow, int64_t step = kStep,
                      std::function<void(NSSuperRecover&, RecordingDelegate&)> prepare = {}, int64_t resume = 0)
{
    RecordingDelegate delegate;
    NSSuperRecover engine;
    engine.setDelegate(&delegate);
    // Set by hand so that the check after the scan means something: DeepScan itself has to clear
    // the flag, also when it refuses or cannot open the device.
    engine.setIsSearching(true);
    if (prepare)
        prepare(engine, delegate);
    engine.initFileSupport(types);
    engine.SetScanBlockSize(static_cast<int32_t>(step));
    engine.SetReadBlockSize(static_cast<int32_t>(window));
    engine.DeepScan(path, 0, 0, resume);
    EXPECT_FALSE(engine.isSearching());
    return delegate;
}
} // namespace

TEST(DeepScan, ReportsEveryImageAtItsOffsetWithSizeAndExtensionInOrder)
{
    TempFile disk(Image().bytes);
    const RecordingDelegate d = RunScan(disk.Path(), std::nullopt);
    EXPECT_EQ(d.Files(), Image().expected);
    EXPECT_EQ(d.completions, 1);
    EXPECT_TRUE(d.failures.empty());
    ASSERT_FALSE(d.records.empty());
    for (const auto& r : d.records) {
        // Base is a window's start and Offset lies inside that window. The sample.psd at 265728
        // therefore splits into Base 262144 and Offset 3584.
        EXPECT_EQ(r.Base % kWindow, 0u);
        EXPECT_LT(r.Offset, static_cast<uint64_t>(kWindow));
        EXPECT_EQ(r.ReadBlockSize, static_cast<uint64_t>(kWindow));
        EXPECT_EQ(r.ScanBlockSize, kStep);
        EXPECT_EQ(r.VolumeName, disk.Path());
    }
    // Progress once a window, at its first step, out of the device size.
    EXPECT_EQ(d.progress.size(), kImageBytes / kWindow);
    // The positions run 0, 65536 and so on up to 983040; the last stays below the device size
    // because it marks where the final window begins.
    for (size_t i = 0; i < d.progress.size(); ++i)
        EXPECT_EQ(d.progress[i].first, i * kWindow);
    EXPECT_EQ(d.progress.back().second, kImageBytes);
}

TEST(DeepScan, TypeListsSelectHandlers)
{
    TempFile disk(Image().bytes);
    const RecordingDelegate d = RunScan(disk.Path(), std::vector<std::string>{"FILE_TYPE_PNG", "FILE_TYPE_GIF"});
    EXPECT_EQ(d.Files(), Image().Only({"png", "gif"}));

    NSSuperRecover engine;
    engine.initFileSupport(std::vector<std::string>{"FILE_TYPE_ICON"});
    ASSERT_EQ(engine.FileInfo().size(), 1u);
    // The zero fill keeps this a terminated string for names of up to 20 characters.
    char id[21] = {};
    engine.FileInfo()[0]->GetSupportFormat(id);
    EXPECT_STREQ(id, "FILE_TYPE_ICON");

    // Types that find nothing in the image, and names of no type, report nothing; the run still completes.
    const RecordingDelegate none = RunScan(disk.Path(), std::vector<std::string>{"FILE_TYPE_SQLite", "png"});
    EXPECT_TRUE(none.records.empty());
    EXPECT_EQ(none.completions, 1);
}

TEST(DeepScan, StopDuringAnalysisStillCompletes)
{
    TempFile disk(Image().bytes);
    // The engine is a local of RunScan, so the record callback reaches it through this pointer,
    // which is valid only until RunScan returns.
    NSSuperRecover* running = nullptr;
    const RecordingDelegate d = RunScan(disk.Path(), std::nullopt, kWindow, kStep, [&](NSSuperRecover& e, RecordingDelegate& rd) {
        running = &e;
        rd.onRecord = [&] { running->setIsStop(true); };
    });
    ASSERT_EQ(d.records.size(), 1u); // the window's second candidate is never reported
    EXPECT_EQ(d.Files()[0], Image().expected[0]);
    EXPECT_EQ(d.completions, 1);
}

TEST(DeepScan, UnopenablePathFailsWithoutCompletion)
{
    const RecordingDelegate d = RunScan("/nonexistent-folder/no-such-disk", std::nullopt);
    EXPECT_EQ(d.failures, std::vector<std::string>{kCannotOpen});
    EXPECT_EQ(d.completions, 0);
    EXPECT_TRUE(d.records.empty());
}

// A device of no bytes counts as a finished scan, unlike a path that cannot be opened: one
// completion and no failure.
TEST(DeepScan, EmptyDeviceCompletesWithoutRecords)
{
    TempFile disk(std::vector<uint8_t>{});
    const RecordingDelegate d = RunScan(disk.Path(), std::nullopt);
    EXPECT_EQ(d.completions, 1);
    EXPECT_TRUE(d.failures.empty());
    EXPECT_TRUE(d.records.empty());
}

namespace {
struct Sizes {
    int64_t window;
    int64_t step;
    bool accepted;
};
class WindowAndStep : public testing::TestWithParam<Sizes> {};
} // namespace

TEST_P(WindowAndStep, RefusedOrRun)
{
    const Sizes s = GetParam();
    // Random filler could match a signature by chance, so the test checks completion and failures
    // but not the number of records.
    TempFile disk(RandomBytes(256 * 1024, 5));
    const RecordingDelegate d = RunScan(disk.Path(), std::nullopt, s.window, s.step);
    if (s.accepted) {
        EXPECT_EQ(d.completions, 1);
        EXPECT_TRUE(d.failures.empty());
    } else {
        EXPECT_EQ(d.failures, std::vector<std::string>{kCannotOpen});
        EXPECT_EQ(d.completions, 0);
        // A refusal has to come before the first window is announced.
        EXPECT_TRUE(d.progress.empty());
    }
}

// The refused rows cover a step that is zero, negative or no multiple of 512, and a window that is
// zero, negative, no multiple of the step, or over 64 MiB. The accepted rows include a window of a
// single step and windows far larger than the 256 KiB image.
INSTANTIATE_TEST_SUITE_P(Table, WindowAndStep,
                         testing::Values(Sizes{65536, 0, false}, Sizes{65536, 256, false}, Sizes{65536, 768, false},
                                         Sizes{65536, -512, false}, Sizes{0, 512, false}, Sizes{-65536, 512, false},
                                         Sizes{1000, 512, false}, Sizes{512, 1024, false},
                                         Sizes{64 * 1024 * 1024 + 512, 512, false},
                                         Sizes{INT32_MIN, 512, false}, Sizes{512, 512, true},
                                         Sizes{8 * 1024 * 1024, 4096, true}, Sizes{64 * 1024 * 1024, 512, true}));

TEST(DeepScan, CustomSignaturesAreFound)
{
    std::vector<uint8_t> image = RandomBytes(128 * 1024, 8);
    const std::string magic = "MYKIND\x01\x02";
    std::memcpy(&image[3 * 4096], magic.data(), magic.size());
    // The quoted text and the hex bytes together spell the eight bytes of magic.
    const std::string conf = "# local formats\nmyk 0 \"MYKIND\" 0x0102\n";
    TempFile confFile(std::vector<uint8_t>(conf.begin(), conf.end()), "filesig.conf");
    TempFile disk(image);  // the device folder while it lives

    NSSuperRecover engine;
    // The signature file is picked up while the handlers load, so only this call has to run in its
    // folder.
    InFolder(confFile.Folder(), [&] { engine.initFileSupport(std::vector<std::string>{"FILE_TYPE_COMMON"}); });
    uint8_t probe[kScanProbeBytes] = {};
    std::memcpy(probe, magic.data(), magic.size());
    std::string ext;
    // Zero means a match here, and the string comes back as the handler's type name, not as "myk".
    EXPECT_EQ(engine.FastGetSpecFileExt(probe, &ext), 0);
    EXPECT_EQ(ext, "FILE_TYPE_COMMON");
    // A custom match carries no size, so the scan reports no file for it.
    RecordingDelegate d;
    engine.setDelegate(&d);
    engine.SetScanBlockSize(512);
    engine.SetReadBlockSize(65536);
    engine.DeepScan(disk.Path(), 0, 0, 0);
    EXPECT_TRUE(d.records.empty());
    EXPECT_EQ(d.completions, 1);
}

TEST(DeepScan, CatalogueMatchesInOneWindowKeepTheirOwnSizes)
{
    std::vector<uint8_t> image = RandomBytes(256 * 1024, 9);
    // Both tsz files lie in window 0, the first ending at 4096 + 5000 = 9096 and the second at
    // 16384 + 20000 = 36384. A size shared between matches of one window would show up as two
    // equal sizes.
    const auto small = MakeTszFile(5000, 0x11);
    const auto large = MakeTszFile(20000, 0x22);
    const auto walked = MakeTrwFile(60, 333);
    LayAt(image, 4096, small);
    LayAt(image, 16384, large);
    LayAt(image, 65536 + 1024, walked);
    TempFile disk(image);
    const RecordingDelegate d = RunScan(disk.Path(), std::vector<std::string>{"FILE_TYPE_COMMON"}, 65536, 512,
                                    [](NSSuperRecover& e, RecordingDelegate&) { e.SetFormatModules(TestModuleList()); });
    const std::vector<RecordedFile> expected = {
        {4096, 5000, "tsz"}, {16384, 20000, "tsz"}, {65536 + 1024, walked.size(), "trw"}};
    EXPECT_EQ(d.Files(), expected);
}

TEST(DeepScan, ResumeOffsetAndUnalignedStartKeepPositionsAbsolute)
{
    TempFile disk(Image().bytes);
    // Resuming at 131072 leaves five of the seven files. The sample.jpg at 65024 is dropped
    // although the image places it across the edge into window 1, since its start lies before the
    // resume offset.
    const RecordingDelegate d = RunScan(disk.Path(), std::nullopt, kWindow, kStep, {}, 2 * kWindow);
    std::vector<RecordedFile> expected;
    for (const auto& f : Image().expected)
        if (f.start >= 2 * static_cast<uint64_t>(kWindow))
            expected.push_back(f);
    EXPECT_EQ(d.Files(), expected);
}

TEST(DeepScan, TwoScansAtOnceKeepTheirOwnMatches)
{
    std::vector<uint8_t> first = RandomBytes(512 * 1024, 21);
    std::vector<uint8_t> second = RandomBytes(512 * 1024, 22);
    for (size_t i = 0; i < 6; ++i) {
        // Sizes grow with i, from 3000 to 6500 bytes, and the two images hold different kinds, so
        // a match that strayed between scans or windows changes a result.
        LayAt(first, 4096 + i * 65536, MakeTszFile(static_cast<uint32_t>(3000 + i * 700), 0x31));
        LayAt(second, 8192 + i * 65536, MakeTrwFile(10 + i * 7, 250));
    }
    // Both images in the one device folder.
    TempFile firstDisk(first);
    const std::string secondPath = firstDisk.Folder() + "/second.img";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before either scan opens it.
    std::ofstream(secondPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size()));
    auto scan = [](const std::string& path) {
        return RunScan(path, std::vector<std::string>{"FILE_TYPE_COMMON"}, 65536, 512,
                       [](NSSuperRecover& e, RecordingDelegate&) { e.SetFormatModules(TestModuleList()); });
    };
    RecordingDelegate a;
    RecordingDelegate b;
    // Each thread has its own engine and delegate, and b is read only after the join.
    std::thread other([&] { b = scan(secondPath); });
    a = scan(firstDisk.Path());
    other.join();
    // Asserted, not just expected, because the loop below indexes six files in each list.
    ASSERT_EQ(a.records.size(), 6u);
    ASSERT_EQ(b.records.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(a.Files()[i], (RecordedFile{4096 + i * 65536, 3000 + i * 700, "tsz"}));
        EXPECT_EQ(b.Files()[i], (RecordedFile{8192 + i * 65536, MakeTrwFile(10 + i * 7, 250).size(), "trw"}));
    }
}
