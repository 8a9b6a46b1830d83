// The sweep's fast paths: probes read in place, the start table that rejects positions before
// any handler is asked, the JPEG end search a span at a time, and the sizing reader's open.
#include "CDiskMappingPointer.h"
#include "CSignStartTable.h"
#include "CTableFileSupport.h"
#include "CarvingTestSupport.h"
#include "NSSuperRecover.h"
#include "ScannerBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr int64_t kStep = 512;
constexpr size_t kImageBytes = 512 * 1024;

// Bytes without 0xFF: JPEG scan data that holds no marker.
std::vector<uint8_t> MarkerFreeBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes = RandomBytes(count, seed);
  // A JPEG marker begins with 0xFF, so replacing that one value is enough to rule markers out.
  for (uint8_t& b : bytes)
    if (b == 0xFF) b = 0x7F;
  return bytes;
}

// sample.jpg with `extra` bytes of scan data before its end marker.
std::vector<uint8_t> LongJpeg(size_t extra) {
  std::vector<uint8_t> jpeg = ReadSample("sample.jpg");
  const std::vector<uint8_t> data = MarkerFreeBytes(extra, 77);
  // The last two bytes of the sample are its end marker; inserting in front of them keeps the file
  // properly ended.
  jpeg.insert(jpeg.end() - 2, data.begin(), data.end());
  return jpeg;
}

struct EdgeImage {
  std::vector<uint8_t> bytes = RandomBytes(kImageBytes, 4321);
  std::vector<RecordedFile> expected;

  EdgeImage() {
    // Starts at the last step of the first 64 KiB window and runs through two more.
    const std::vector<uint8_t> across = LongJpeg(150 * 1024);
    LayAt(bytes, 65536 - kStep, across);
    expected.push_back({65536 - kStep, across.size(), "jpg"});
    // Cut by the device's end inside its scan data: the file ends with the device.
    const size_t cutAt = kImageBytes - 24 * 1024;
    std::vector<uint8_t> cut = ReadSample("sample.jpg");
    // Drops the end marker, so nothing but the end of the device can finish this file.
    cut.resize(cut.size() - 2);
    // Fills exactly up to the end of the device. The sample has to be shorter than 24 KiB, or the
    // unsigned subtraction would wrap.
    const std::vector<uint8_t> rest = MarkerFreeBytes(kImageBytes - cutAt - cut.size(), 78);
    cut.insert(cut.end(), rest.begin(), rest.end());
    LayAt(bytes, cutAt, cut);
    expected.push_back({cutAt, kImageBytes - cutAt, "jpg"});
  }
};

// Sets up a fresh engine with the built-in handlers, runs one scan over the whole device and hands
// back what the delegate saw. An empty opener leaves the engine's own way of opening readers in
// place. The delegate is declared before the engine that holds its address, so it outlives it.
RecordingDelegate Scan(const std::string& path, int64_t window, const NSSuperRecover::ReaderOpener& opener = {}) {
  RecordingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  if (opener) engine.SetReaderOpener(opener);
  engine.initFileSupport(std::nullopt);
  engine.SetScanBlockSize(static_cast<int32_t>(kStep));
  engine.SetReadBlockSize(static_cast<int32_t>(window));
  engine.DeepScan(path, 0, 0, 0);
  return delegate;
}

class DeepScanWindows : public testing::TestWithParam<int64_t> {};

// The window size is the only thing that varies, so the same records are expected whether a file
// is split over many windows or lies within one.
TEST_P(DeepScanWindows, FilesAcrossWindowEdgesAndAtTheDeviceEndKeepTheirOffsetsAndSizes) {
  const EdgeImage image;
  TempFile disk(image.bytes);
  const RecordingDelegate d = Scan(disk.Path(), GetParam());
  EXPECT_EQ(d.Files(), image.expected);
  EXPECT_EQ(d.completions, 1);
  EXPECT_TRUE(d.failures.empty());
}

// Smaller than, equal to and larger than the files and the image.
INSTANTIATE_TEST_SUITE_P(Table, DeepScanWindows, testing::Values(int64_t{4096}, int64_t{65536}, int64_t{1 << 20}));

TEST(DeepScanJpeg, PastEightMebibytesAZeroRunAtATestedOffsetEndsTheScanData) {
  // Scan data without markers or zeros; four zeros at an offset the zero-run test skips, then
  // four at the first offset it looks at past 8 MiB (every 508th byte of a 0x780000-byte chunk).
  constexpr size_t kSkippedZeros = 8389000;
  // 7864320 + 524764 = 8389084, the first tested offset past 8388608. The one before it, 508 bytes
  // lower, is still below 8 MiB.
  constexpr size_t kTestedZeros = 0x780000 + 508 * 1033;
  // Index where the inserted scan data begins, just behind the sample's own.
  const size_t filler = ReadSample("sample.jpg").size() - 2;
  std::vector<uint8_t> jpeg = LongJpeg(9 * 1024 * 1024);
  // Removes stray zeros from the inserted data, so the two runs planted below are the only ones in
  // it. Writing 1 cannot create a marker byte.
  for (size_t i = filler; i < jpeg.size() - 2; ++i)
    if (jpeg[i] == 0) jpeg[i] = 1;
  std::fill_n(jpeg.begin() + kSkippedZeros, 4, 0);
  std::fill_n(jpeg.begin() + kTestedZeros, 4, 0);
  std::vector<uint8_t> image(10 * 1024 * 1024, 0);
  LayAt(image, 0, jpeg);
  TempFile disk(image);
  const RecordingDelegate d = Scan(disk.Path(), 1 << 20);
  // The record ends two bytes into the tested run, at 8389086, well before the real end marker.
  EXPECT_EQ(d.Files(), (std::vector<RecordedFile>{{0, kTestedZeros + 2, "jpg"}}));
}

// Counts how often the engine asks it; accepts nothing.
class CountingSupport : public CTableFileSupport {
 public:
  // Without starts the handler declares that it cannot tell them. The counter is held by reference
  // and must outlive the engine that owns the handler; it is atomic because filter workers may ask
  // from several threads.
  CountingSupport(std::optional<std::string> starts, std::atomic<int>& asked)
      : CTableFileSupport("FILE_TYPE_COUNT", nullptr, 0), m_Starts(std::move(starts)), m_Asked(asked) {}
  bool HasFileSign() override { return false; }
  // Counts the question and then refuses, so the handler adds no record of its own.
  bool GetComplexFileType(const unsigned char*) override {
    ++m_Asked;
    return false;
  }
  // Returning false means the starts are unknown, and the engine then has to ask this handler at
  // each step.
  bool GetComplexFileStarts(CSignStartTable& starts) override {
    if (!m_Starts) return false;
    starts.Add(0, reinterpret_cast<const uint8_t*>(m_Starts->data()), static_cast<uint32_t>(m_Starts->size()));
    return true;
  }
  bool GetRawFileInfo(CDiskMappingPointer&, SUPERREC_FILEINFO*) override { return false; }

 private:
  std::optional<std::string> m_Starts;
  std::atomic<int>& m_Asked;
};

TEST(DeepScanStarts, AHandlerThatTellsItsStartsIsAskedOnlyWhereTheyStandAnotherEverywhere) {
  std::vector<uint8_t> image(128 * 1024, 0);
  // Byte offsets 0, 1536 and 102400; the last lies in the second 64 KiB window, so the filter is
  // tested beyond the first read.
  for (const size_t at : {size_t{0}, size_t{3 * 512}, size_t{200 * 512}}) std::memcpy(&image[at], "ZQ!", 3);
  // Begins at 3585, one byte past a step, so it must not add to the count.
  std::memcpy(&image[7 * 512 + 1], "ZQ", 2);  // not at a step
  TempFile disk(image);
  std::atomic<int> declared{0};
  std::atomic<int> undeclared{0};
  RecordingDelegate d;
  NSSuperRecover engine;
  engine.setDelegate(&d);
  ASSERT_TRUE(engine.addFileSupport(std::make_unique<CountingSupport>("ZQ", declared), std::nullopt));
  ASSERT_TRUE(engine.addFileSupport(std::make_unique<CountingSupport>(std::nullopt, undeclared), std::nullopt));
  engine.SetScanBlockSize(512);
  engine.SetReadBlockSize(65536);
  engine.DeepScan(disk.Path(), 0, 0, 0);
  EXPECT_EQ(d.completions, 1);
  EXPECT_EQ(declared.load(), 3);
  // 131072 / 512 = 256 positions, most of them plain zeros.
  EXPECT_EQ(undeclared.load(), static_cast<int>(image.size() / 512));
}

// Empty space is most of a disk: with every handler and the catalogue loaded, signatures that
// begin with zeros (the icon's `00 00 01 00` among them) no longer send a position of zeros to
// the handlers, and the files laid in it are still found.
TEST(DeepScanStarts, PositionsOfZerosAskNoHandlerWhenNoSignatureIsAllZeros) {
  std::vector<uint8_t> image(1 << 20, 0);
  const std::vector<uint8_t> icon = ReadSample("sample.ico");
  const std::vector<uint8_t> png = ReadSample("sample.png");
  LayAt(image, 64 * 1024, icon);
  LayAt(image, 512 * 1024, png);
  TempFile disk(image);
  // Runs once without filter workers and once with three, since both ways must give the same
  // records and the same count.
  for (const unsigned workers : {0u, 3u}) {
    std::atomic<int> asked{0};
    RecordingDelegate d;
    NSSuperRecover engine;
    engine.setDelegate(&d);
    engine.initFileSupport(std::nullopt);
    // The explicit length keeps the embedded zeros; built from the plain literal, the string would
    // end before its first byte.
    ASSERT_TRUE(engine.addFileSupport(std::make_unique<CountingSupport>(std::string("\0\0\x01\0", 4), asked),
                                      std::nullopt));
    engine.SetFilterWorkers(workers);
    engine.SetScanBlockSize(static_cast<int32_t>(kStep));
    engine.SetReadBlockSize(256 * 1024);
    engine.DeepScan(disk.Path(), 0, 0, 0);
    EXPECT_EQ(d.completions, 1);
    // The counter has the icon's start and is added after the built-in handlers, so a count of
    // zero also means that it was not asked at the icon laid at 64 KiB.
    EXPECT_EQ(asked.load(), 0) << workers << " workers";
    EXPECT_EQ(d.Files(), (std::vector<RecordedFile>{{64 * 1024, icon.size(), "ico"}, {512 * 1024, png.size(), "png"}}))
        << workers << " workers";
  }
}

struct StartCase {
  // Where the signature stands relative to the start of a file, as the table is told; probeAt
  // below says where the test really puts it.
  uint32_t offset;
  std::string signature;
  uint32_t probeAt;  // where the probe holds the signature
  bool mayStart;
};

class StartTableCases : public testing::TestWithParam<StartCase> {};

// Checks one signature, then the two switches on the same table. AddAny must let any probe
// through, and Clear must undo that as well as drop the signature, which is why it comes last.
TEST_P(StartTableCases, RejectsOnlyWhatNoSignatureFits) {
  const StartCase& c = GetParam();
  CSignStartTable table;
  table.Add(c.offset, reinterpret_cast<const uint8_t*>(c.signature.data()), static_cast<uint32_t>(c.signature.size()));
  uint8_t probe[kScanProbeBytes] = {};
  // Copies only what fits: of the eight characters at offset 250, six land in the probe.
  std::memcpy(probe + c.probeAt, c.signature.data(), std::min<size_t>(c.signature.size(), kScanProbeBytes - c.probeAt));
  EXPECT_EQ(table.MayStart(probe), c.mayStart);
  table.AddAny();
  EXPECT_TRUE(table.MayStart(probe));
  table.Clear();
  EXPECT_FALSE(table.MayStart(probe));
}

// Pairs of cases put the same bytes at the right and the wrong place: "ftyp" registered for offset
// 4 passes at 4 and fails at 0. A signature that reaches past the probe, or starts at 256, can
// never be matched in full, so it must not let anything through.
INSTANTIATE_TEST_SUITE_P(Table, StartTableCases,
                         testing::Values(StartCase{0, "\x89PNG", 0, true}, StartCase{0, "\x89PNG", 1, false},
                                         StartCase{0, "\x89", 0, true},  // one byte: any second byte
                                         StartCase{0, "BM", 0, true}, StartCase{0, "BMx", 4, false},
                                         StartCase{4, "ftyp", 4, true}, StartCase{4, "ftyp", 0, false},
                                         StartCase{255, "\x7A", 255, true},  // the probe's last byte
                                         StartCase{255, "\x7A", 254, false},
                                         StartCase{250, "too long", 250, false},  // past the probe
                                         StartCase{256, "x", 0, false}));

struct ZeroCase {
  const char* name;
  std::vector<std::pair<std::string, int>> signatures;  // bytes at offset 0, guard (-1 none, 0 refuses, 1 accepts)
  std::string probe;                                     // then zeros
  bool mayStart;
};
void PrintTo(const ZeroCase& c, std::ostream* out) { *out << c.name; }

class ZeroProbeCases : public testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroProbeCases, AProbeOfZerosPassesOnlyWhenASignatureOfZerosMayAcceptIt) {
  const ZeroCase& c = GetParam();
  // The first guard wants a non-zero byte at index 8 and so refuses a probe of zeros; the second
  // accepts anything. Neither needs a context, hence the null pointers.
  CSignStartTable::Confirm guards[] = {{[](const void*, const uint8_t* probe) { return probe[8] != 0; }, nullptr},
                                       {[](const void*, const uint8_t*) { return true; }, nullptr}};
  CSignStartTable table;
  // A guard of -1 passes an empty Confirm, which registers the signature without a condition.
  for (const auto& [bytes, guard] : c.signatures)
    table.Add(0, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
              guard < 0 ? CSignStartTable::Confirm{} : guards[guard]);
  uint8_t probe[kScanProbeBytes] = {};
  // The probe text may be at most kScanProbeBytes long; the longest case, 255 zeros and an "x",
  // sets the very last byte.
  std::memcpy(probe, c.probe.data(), c.probe.size());
  EXPECT_EQ(table.MayStart(probe), c.mayStart);
}

const std::string kIconStart("\0\0\x01\0", 4);
const std::string kTwoZeros("\0\0", 2);
// Passing means only that a file may start here. "ZerosThenOneByte" passes although its third byte
// is not the icon's 1, because the probe is not all zeros. For an all-zero probe the icon
// signature does not count, and the answer depends on whether a signature of pure zeros is present
// and its guard, if it has one, agrees.
INSTANTIATE_TEST_SUITE_P(
    Table, ZeroProbeCases,
    testing::Values(ZeroCase{"SignatureBeginningWithZeros", {{kIconStart, -1}}, "", false},
                    ZeroCase{"ItsOwnStartStillPasses", {{kIconStart, -1}}, kIconStart, true},
                    ZeroCase{"ZerosThenOneByte", {{kIconStart, -1}}, std::string(255, '\0') + "x", true},
                    ZeroCase{"SignatureOfZeros", {{kIconStart, -1}, {kTwoZeros, -1}}, "", true},
                    ZeroCase{"OneZeroByte", {{std::string(1, '\0'), -1}}, "", true},
                    ZeroCase{"GuardRefusingZeros", {{kIconStart, -1}, {kTwoZeros, 0}}, "", false},
                    ZeroCase{"GuardAcceptingZeros", {{kTwoZeros, 1}}, "", true},
                    ZeroCase{"GuardAcceptsItsOwn", {{kTwoZeros, 0}}, std::string(8, '\0') + "x", true}),
    [](const testing::TestParamInfo<ZeroCase>& info) { return std::string(info.param.name); });

// Accepts a probe whose second byte is its own; counts how often it is asked.
struct SecondByteConfirm {
  uint8_t second;
  // Mutable because the table passes the context back as a pointer to const.
  mutable int asked = 0;
  static bool Accepts(const void* context, const uint8_t* probe) {
    const auto* self = static_cast<const SecondByteConfirm*>(context);
    ++self->asked;
    return probe[1] == self->second;
  }
};

struct GuardCase {
  const char* name;
  std::vector<std::pair<std::string, int>> signatures;  // bytes at offset 0, confirmation (-1: none)
  std::string probe;
  bool mayStart;
  // Checked along with the answer, so a case also fails when the table asks a confirmation it
  // could have spared, or skips one it needed.
  int asked;  // confirmations asked in all
};
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class GuardedStartCases : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardedStartCases, AGuardedSignatureLetsThroughWhatItsConfirmationAccepts) {
  const GuardCase& c = GetParam();
  std::vector<SecondByteConfirm> confirms;
  // Makes one more confirmation than the table's limit, so that the limit can be exceeded. Number
  // i accepts the digit '0' + i as second byte. The table gets pointers into this vector, so it
  // must not grow after the loop.
  for (size_t i = 0; i <= CSignStartTable::kMostConfirms; ++i) confirms.push_back({static_cast<uint8_t>('0' + i)});
  CSignStartTable table;
  for (const auto& [bytes, confirm] : c.signatures) {
    CSignStartTable::Confirm guard{};
    if (confirm >= 0) guard = {SecondByteConfirm::Accepts, &confirms[static_cast<size_t>(confirm)]};
    table.Add(0, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), guard);
  }
  uint8_t probe[kScanProbeBytes] = {};
  std::memcpy(probe, c.probe.data(), c.probe.size());
  EXPECT_EQ(table.MayStart(probe), c.mayStart);
  int asked = 0;
  for (const SecondByteConfirm& confirm : confirms) asked += confirm.asked;
  EXPECT_EQ(asked, c.asked);
}

// For "SecondConfirmationAccepts" the probe is "A1": confirmation 0 wants '0' and refuses,
// confirmation 1 accepts, so two are asked. A plain "Ax" lets the probe "Ax" through without
// asking, whichever signature was added first, while a plain "Ay" does not help it and the guard
// is asked once. In the last case nine guarded signatures share the first byte; that is over the
// limit, so "A" passes unconditionally and no confirmation runs.
INSTANTIATE_TEST_SUITE_P(
    Table, GuardedStartCases,
    testing::Values(GuardCase{"Confirmed", {{"A", 0}}, "A0", true, 1}, GuardCase{"Refused", {{"A", 0}}, "Ax", false, 1},
                    GuardCase{"OtherFirstByteAsksNothing", {{"A", 0}}, "Bx", false, 0},
                    GuardCase{"TwoBytesGuarded", {{"A1", 1}}, "A1", true, 1},
                    GuardCase{"PlainAfterGuarded", {{"A", 0}, {"Ax", -1}}, "Ax", true, 0},
                    GuardCase{"PlainBeforeGuarded", {{"Ax", -1}, {"A", 0}}, "Ax", true, 0},
                    GuardCase{"PlainElsewhereStillGuarded", {{"Ay", -1}, {"A", 0}}, "Ax", false, 1},
                    GuardCase{"SecondConfirmationAccepts", {{"A", 0}, {"A", 1}}, "A1", true, 2},
                    GuardCase{
                        "BeyondTheMostConfirmationsStandsPlain",
                        {{"A", 0}, {"A", 1}, {"A", 2}, {"A", 3}, {"A", 4}, {"A", 5}, {"A", 6}, {"A", 7}, {"A", 8}},
                        "Ax",
                        true,
                        0}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(DeepScanReaders, AFailedOpenOfTheSizingReaderEndsTheScanWithTheDiskFailure) {
  const EdgeImage image;
  TempFile disk(image.bytes);
  // Counts the opener's calls across the scan, so it lives outside the lambda and is captured by
  // reference.
  int opened = 0;
  const RecordingDelegate d =
      Scan(disk.Path(), 65536,
           [&](const std::string& path, int64_t start, int64_t end, int64_t resume, int64_t window, uint32_t step) {
             // The sweep's reader opens; the second does not.
             const std::string open = ++opened == 1 ? path : "/nonexistent-folder/no-disk";
             // A reader is returned for the bad path too, not a null pointer; the failed open has
             // to be noticed on the reader itself.
             return std::make_unique<CDiskMappingPointer>(open, start, end, resume, window, step);
           });
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(d.failures, std::vector<std::string>{kScanFailureNoDisk});
  // A failed scan reports its failure in place of completion, not in addition to it.
  EXPECT_EQ(d.completions, 0);
  // The image holds two files that the window tests do find, so an empty list shows that nothing
  // was reported before the scan gave up.
  EXPECT_TRUE(d.records.empty());
}
}  // namespace
