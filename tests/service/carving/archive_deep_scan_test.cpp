/*
 * Runs one deep scan over an image of random filler with archive, disk-image and raw samples laid
 * at fixed offsets, then compares the reported files with what was laid. The table of offsets
 * drives both halves: it fills the image and the expected list, and later tells which sample each
 * record should carve back to. The comparison is ordered, so the table has to stay sorted by
 * offset, as records are expected in that order.
 */
#include "CarvingTestSupport.h"
#include "NSSuperRecover.h"
#include "handlers/ArchiveSamples.h"

#include <gtest/gtest.h>

namespace {
constexpr int64_t kWindow = 65536;
// The offsets in the table below are all multiples of this step, which is also the engine's scan
// block size.
constexpr int64_t kStep = 512;
constexpr size_t kImageBytes = 1024 * 1024;

struct Laid {
  size_t offset;
  const char* sample;
};

// Every archive, disk-image and camera raw sample at a known offset in random filler; one at
// a window's last step, the ISO image across three windows.
const Laid kLaid[] = {
    {0, "sample.zip"},
    {kWindow - kStep, "sample.rar"},  // runs into the next window
    {kWindow + 8192, "descriptor.zip"},
    {kWindow + 16384, "sample.odt"},
    {kWindow + 20480, "sample.docx"},
    {2 * kWindow, "sample.cab"},
    {2 * kWindow + 8192, "sample.tgz"},
    {2 * kWindow + 12288, "sample.7z"},
    {3 * kWindow + 4096, "sample.iso"},
    {5 * kWindow, "sample.tif"},
    {5 * kWindow + 12288, "sample.nef"},
    {5 * kWindow + 16384, "sample.arw"},
    {5 * kWindow + 20480, "sample.sr2"},
    {5 * kWindow + 24576, "sample.dng"},
    {5 * kWindow + 28672, "sample.pef"},
    {6 * kWindow - kStep, "sample.dcr"},
};

// Looks up the expected extension and slack by file name. An unknown name throws, so a table entry
// without sample data fails the test instead of being skipped.
const ArchiveSample& SampleOf(const std::string& file) {
  for (const ArchiveSample& s : kArchiveSamples)
    if (file == s.file) return s;
  throw std::runtime_error("no sample " + file);
}
}  // namespace

TEST(ArchiveDeepScan, ReportsEachSampleAtItsOffsetWithItsExactSizeAndCarvesItsBytes) {
  std::vector<uint8_t> image = RandomBytes(kImageBytes, 4321);
  std::vector<RecordedFile> expected;
  for (const Laid& l : kLaid) {
    const auto bytes = LoadArchiveSample(l.sample);
    LayAt(image, l.offset, bytes);
    const ArchiveSample& s = SampleOf(l.sample);
    // The reported size may exceed the sample's own bytes by its slack, so the carving check
    // further down compares only bytes.size() bytes.
    expected.push_back({l.offset, bytes.size() + s.slack, s.ext});
  }
  TempFile disk(image);
  RecordingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.setIsSearching(true);
  engine.initFileSupport(std::nullopt);
  engine.SetScanBlockSize(static_cast<int32_t>(kStep));
  engine.SetReadBlockSize(static_cast<int32_t>(kWindow));
  engine.DeepScan(disk.Path(), 0, 0, 0);

  EXPECT_EQ(delegate.completions, 1);
  EXPECT_TRUE(delegate.failures.empty());
  EXPECT_EQ(delegate.Files(), expected);
  // The expectations above do not stop the test, so the loop is bounded by the shorter list to
  // stay in range when records are missing or surplus.
  for (size_t i = 0; i < std::min(expected.size(), delegate.records.size()); ++i) {
    const auto bytes = LoadArchiveSample(kLaid[i].sample);
    const RecordedFile found = delegate.Files()[i];
    // This one has to be fatal: a wrong start would make the iterators below run past the image.
    ASSERT_LE(found.start + bytes.size(), image.size());
    const std::vector<uint8_t> carved(image.begin() + static_cast<std::ptrdiff_t>(found.start),
                                      image.begin() + static_cast<std::ptrdiff_t>(found.start + bytes.size()));
    EXPECT_EQ(carved, bytes) << kLaid[i].sample;
  }
}
