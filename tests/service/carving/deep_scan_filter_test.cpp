// The sweep's start filter run on the threads that read the next window: the same candidates as
// a sweep that looks at every position itself, wherever the files stand, and a stop still ends
// the scan at once.
#include "CDiskMappingPointer.h"
#include "CFileOtherSupport.h"
#include "CSignStartTable.h"
#include "CTableFileSupport.h"
#include "CWindowPrefilter.h"
#include "CarvingTestSupport.h"
#include "NSSuperRecover.h"
#include "ScannerBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr int64_t kStep = 512;
constexpr char kMarker[] = "ZQ";

// Accepts a position whose bytes begin with the marker, as a 512-byte file, and notes where it
// was asked (the four bytes after the marker hold the position).
class MarkerSupport : public CTableFileSupport {
 public:
  explicit MarkerSupport(std::vector<uint32_t>& asked, bool tellsStarts = true)
      : CTableFileSupport("FILE_TYPE_MARKER", nullptr, 0), m_Asked(asked), m_TellsStarts(tellsStarts) {}
  bool HasFileSign() override { return false; }
  bool GetComplexFileType(const unsigned char* bytes) override {
    if (std::memcmp(bytes, kMarker, 2) != 0) return false;
    uint32_t at = 0;
    std::memcpy(&at, bytes + 2, sizeof at);
    m_Asked.push_back(at);
    if (onAsked) onAsked();
    return true;
  }
  bool GetComplexFileStarts(CSignStartTable& starts) override {
    starts.Add(0, reinterpret_cast<const uint8_t*>(kMarker), 2);
    return m_TellsStarts;
  }
  bool GetRawFileInfo(CDiskMappingPointer&, SUPERREC_FILEINFO* info) override {
    info->llFileSize = 512;
    info->bValid = 1;
    std::strcpy(info->szExtName, "zq");
    info->bFlags |= FLAG_SIZE | FLAG_VALID | FLAG_EXT;
    return true;
  }
  std::function<void()> onAsked;

 private:
  std::vector<uint32_t>& m_Asked;
  bool m_TellsStarts;
};

void LayMarker(std::vector<uint8_t>& image, size_t at) {
  std::memcpy(&image[at], kMarker, 2);
  const auto position = static_cast<uint32_t>(at);
  std::memcpy(&image[at + 2], &position, sizeof position);
}

struct Sweep {
  RecordingDelegate delegate;
  std::vector<uint32_t> asked;
};

struct FilterCase {
  const char* name;
  size_t imageBytes;
  int64_t window;
  int64_t start;             // where the sweep begins
  std::vector<size_t> laid;  // marker positions
  bool catalogue;            // with every handler of the build beside the marker
  bool askAlways;            // a handler that cannot tell its first bytes is loaded too
};

void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

Sweep SweepImage(const FilterCase& c, const std::string& path, unsigned workers) {
  Sweep sweep;
  NSSuperRecover engine;
  engine.setDelegate(&sweep.delegate);
  engine.SetFilterWorkers(workers);
  if (c.catalogue) engine.initFileSupport(std::nullopt);
  engine.addFileSupport(std::make_unique<MarkerSupport>(sweep.asked, !c.askAlways), std::nullopt);
  engine.SetScanBlockSize(static_cast<int32_t>(kStep));
  engine.SetReadBlockSize(static_cast<int32_t>(c.window));
  engine.DeepScan(path, c.start, 0, 0);
  return sweep;
}

std::vector<size_t> EveryThirdStep(size_t from, size_t to) {
  std::vector<size_t> laid;
  for (size_t at = from; at < to; at += 3 * kStep) laid.push_back(at);
  return laid;
}

class StartFilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(StartFilterCases, FindTheSameCandidatesAsTheSweepAlone) {
  const FilterCase& c = GetParam();
  std::vector<uint8_t> image = RandomBytes(c.imageBytes, 91);
  for (const size_t at : c.laid) LayMarker(image, at);
  TempFile disk(image);
  const Sweep alone = SweepImage(c, disk.Path(), 0);
  const Sweep filtered = SweepImage(c, disk.Path(), 3);
  EXPECT_EQ(alone.asked, std::vector<uint32_t>(c.laid.begin(), c.laid.end()));
  EXPECT_EQ(filtered.asked, alone.asked);
  EXPECT_EQ(filtered.delegate.Files(), alone.delegate.Files());
  EXPECT_EQ(filtered.delegate.progress, alone.delegate.progress);
  EXPECT_EQ(filtered.delegate.completions, 1);
  size_t markers = 0;
  for (const RecordedFile& f : filtered.delegate.Files()) markers += f.ext == "zq";
  EXPECT_EQ(markers, c.laid.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartFilterCases,
    testing::Values(
        // First and last step of windows, and the last step of the device.
        FilterCase{"WindowEdges",
                   256 * 1024,
                   65536,
                   0,
                   {0, 65536 - kStep, 65536, 3 * 65536 - kStep, 256 * 1024 - kStep},
                   true,
                   false},
        // The device ends inside the last window.
        FilterCase{"DeviceEnd", 200 * 1024 + kStep, 65536, 0, {196608, 200 * 1024}, false, false},
        // From an unaligned start the last position of each window has a probe that runs past it
        // (the marker's own bytes do).
        FilterCase{"ProbePastTheWindow",
                   256 * 1024,
                   65536,
                   510,
                   {510 + 127 * kStep, 510 + 65536 + 126 * kStep, 510 + 65536 + 127 * kStep},
                   true,
                   false},
        // Many candidates in one window, over several parts of the window.
        FilterCase{"ManyInOneWindow", 3 * 1024 * 1024, 2 * 1024 * 1024, 0,
                   EveryThirdStep(kStep, 2 * 1024 * 1024 + 64 * 1024), false, false},
        // Every position is asked: nothing is filtered.
        FilterCase{"AskedEverywhere", 256 * 1024, 65536, 0, {0, 100 * kStep, 65536 - kStep}, false, true}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(WindowPrefilter, PartsPassWhatTheTablePassesAndLeaveProbesAcrossTheirEndsToTheSweep) {
  CSignStartTable table;
  for (const char* signature : {"\x89PNG", "GIF8", "BM"})
    table.Add(0, reinterpret_cast<const uint8_t*>(signature), static_cast<uint32_t>(std::strlen(signature)));
  table.Add(4, reinterpret_cast<const uint8_t*>("ftyp"), 4);
  constexpr size_t kWindow = 64 * 1024;
  constexpr size_t kPart = 4096;
  constexpr uint32_t kStep = 512;
  std::vector<uint8_t> window = RandomBytes(kWindow, 5);
  // From 300 bytes into the window the probes of some positions run over a part's end.
  constexpr uint32_t kFirst = 300;
  constexpr uint32_t kCount = (kWindow - kFirst - kScanProbeBytes) / kStep + 1;
  for (uint32_t i = 0; i < kCount; i += 3)
    std::memcpy(&window[kFirst + i * kStep + (i % 2 ? 0 : 4)], i % 2 ? "GIF8" : "ftyp", 4);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < kCount; ++i)
    if (table.MayStart(&window[kFirst + i * kStep])) expected.push_back(i * kStep);
  ASSERT_GT(expected.size(), kCount / 3);

  CWindowPrefilter prefilter;
  prefilter.Prepare(table, 1000000, kFirst, kStep, kWindow, kPart);
  // Parts arrive in any order, and one never does (its read fell back to a whole window).
  for (const size_t part : {7, 2, 0, 15, 1, 3, 4, 6, 5, 8, 9, 10, 12, 11, 14})
    prefilter.Arrived(window.data(), part * kPart, kPart);
  ASSERT_EQ(prefilter.PartsFor(1000000 + kWindow, kStep), nullptr);
  ASSERT_EQ(prefilter.PartsFor(1000000, kStep * 2), nullptr);
  const auto* parts = prefilter.PartsFor(1000000, kStep);
  ASSERT_NE(parts, nullptr);
  ASSERT_EQ(parts->size(), kWindow / kPart);
  EXPECT_FALSE((*parts)[13].ready);
  // What the sweep does: the parts' passed positions, and the table itself where no part looked.
  std::vector<uint32_t> passed;
  uint32_t next = 0;
  size_t leftToSweep = 0;
  auto sweepUpTo = [&](uint32_t limit) {
    for (; next < limit; ++next, ++leftToSweep)
      if (table.MayStart(&window[kFirst + next * kStep])) passed.push_back(next * kStep);
  };
  for (const CWindowPrefilter::Part& part : *parts) {
    if (!part.ready || part.end <= part.begin) continue;
    ASSERT_GE(part.begin, next);
    sweepUpTo(part.begin);
    for (const uint32_t at : part.passed) {
      // Every passed probe lies inside its own part.
      EXPECT_GE(kFirst + at, (&part - parts->data()) * kPart);
      EXPECT_LE(kFirst + at + kScanProbeBytes, (&part - parts->data() + 1) * kPart);
    }
    passed.insert(passed.end(), part.passed.begin(), part.passed.end());
    next = part.end;
  }
  sweepUpTo(kCount);
  EXPECT_EQ(passed, expected);
  // Left to the sweep: the part that never arrived (8 positions) and probes across part ends.
  EXPECT_GE(leftToSweep, 8u + 1u);
  EXPECT_LT(leftToSweep, kCount / 2);

  // Prepared again for another window, the old parts are never handed out for it.
  prefilter.Prepare(table, 2000000, kFirst, kStep, kWindow, kPart);
  parts = prefilter.PartsFor(2000000, kStep);
  ASSERT_NE(parts, nullptr);
  for (const CWindowPrefilter::Part& part : *parts) EXPECT_FALSE(part.ready);
  prefilter.Forget();
  EXPECT_EQ(prefilter.PartsFor(2000000, kStep), nullptr);
}

TEST(StartFilter, TheCatalogueAcceptsNoProbeItsStartsTurnAwayAndTheyTurnAwayMostRandomOnes) {
  CFileOtherSupport catalogue;
  catalogue.LoadingFile();
  CSignStartTable table;
  ASSERT_TRUE(catalogue.GetComplexFileStarts(table));
  // Random bytes; text of printable lines, some behind a named first line; GSM frames.
  std::vector<std::vector<uint8_t>> probes;
  for (uint32_t seed = 0; seed < 20000; ++seed) probes.push_back(RandomBytes(kScanProbeBytes, seed));
  const std::string lines = "The quick brown fox\njumps over the lazy dog 0123456789.\r\n\tint main() { return 0; }\n";
  for (const std::string opening :
       {"", "#!/bin/sh\n", "<?xml version=\"1.0\"?>\n", "<html>\n", "From: a@b\n", "rem x\n"}) {
    std::string text = opening;
    while (text.size() < 2 * kScanProbeBytes) text += lines;
    for (size_t at = 0; at < kScanProbeBytes; ++at)
      probes.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(at),
                          text.begin() + static_cast<std::ptrdiff_t>(at + kScanProbeBytes));
  }
  for (uint8_t frame = 0xD0; frame <= 0xDF; ++frame) {
    std::vector<uint8_t> gsm = RandomBytes(kScanProbeBytes, frame);
    for (size_t at = 0; at < gsm.size(); at += 33) gsm[at] = static_cast<uint8_t>(frame ^ (at & 0x0F));
    probes.push_back(gsm);
  }
  // Headers behind one-byte signatures: a dBase table and a PCX image.
  std::vector<uint8_t> dbf(kScanProbeBytes, 0);
  const uint8_t dbfHead[] = {0x03, 99, 5, 17, 0x20, 0, 0, 0, 0x41, 0, 0x20};
  std::memcpy(dbf.data(), dbfHead, sizeof dbfHead);
  probes.push_back(dbf);
  std::vector<uint8_t> pcx(kScanProbeBytes, 0);
  const uint8_t pcxHead[] = {0x0A, 5, 1, 8, 0, 0, 0, 0, 99, 0, 99, 0};
  std::memcpy(pcx.data(), pcxHead, sizeof pcxHead);
  pcx[64] = 100;
  probes.push_back(pcx);
  size_t accepted = 0;
  size_t randomTurnedAway = 0;
  for (size_t i = 0; i < probes.size(); ++i) {
    const bool mayStart = table.MayStart(probes[i].data());
    const bool accepts = catalogue.GetComplexFileType(probes[i].data());
    EXPECT_TRUE(mayStart || !accepts) << "probe " << i;
    if (i + 2 >= probes.size()) {
      EXPECT_TRUE(accepts) << "header " << i;
    }
    accepted += accepts;
    randomTurnedAway += i < 20000 && !mayStart;
  }
  EXPECT_GT(accepted, 500u);
  EXPECT_GT(randomTurnedAway, 19000u);
  // Empty space: the catalogue's signatures of zeros are guarded by checks that refuse it.
  const std::vector<uint8_t> zeros(kScanProbeBytes, 0);
  EXPECT_FALSE(table.MayStart(zeros.data()));
}

class StopWithWorkers : public testing::TestWithParam<unsigned> {};

TEST_P(StopWithWorkers, AStopEndsTheScanWithinAFewHundredKilobytes) {
  // A marker at every step of 8 MiB; the scan is stopped when the tenth is asked.
  constexpr size_t kImageBytes = 8 * 1024 * 1024;
  std::vector<uint8_t> image(kImageBytes, 0);
  for (size_t at = 0; at < kImageBytes; at += kStep) LayMarker(image, at);
  TempFile disk(image);
  std::vector<uint32_t> asked;
  RecordingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.SetFilterWorkers(GetParam());
  auto marker = std::make_unique<MarkerSupport>(asked);
  marker->onAsked = [&] {
    if (asked.size() == 10) engine.setIsStop(true);
  };
  engine.addFileSupport(std::move(marker), std::nullopt);
  engine.SetScanBlockSize(static_cast<int32_t>(kStep));
  engine.SetReadBlockSize(4 * 1024 * 1024);
  engine.DeepScan(disk.Path(), 0, 0, 0);
  EXPECT_EQ(delegate.completions, 1);
  EXPECT_FALSE(engine.isSearching());
  // Stop is looked at every 512 steps; nothing of the stopped window is analysed.
  EXPECT_LE(asked.size(), 512u);
  EXPECT_TRUE(delegate.records.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, StopWithWorkers, testing::Values(0u, 3u));
}  // namespace
