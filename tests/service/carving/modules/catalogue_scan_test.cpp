// A deep scan with the whole catalogue: every sample that a module sizes, laid in random bytes,
// is reported at its offset with its exact size and extension.

#include "CarvingTestSupport.h"
#include "ModuleCase.h"
#include "NSSuperRecover.h"

#include <gtest/gtest.h>

namespace {
constexpr size_t kSpacing = 16384;
// The deep scan reports no file smaller than this.
constexpr uint64_t kSmallestReported = 512;

TEST(CatalogueScan, ReportsEverySizedSampleByteExact) {
  std::vector<const ModuleCase*> sized;
  for (auto cases : {ImageModuleCases(), OfficeModuleCases(), DatabaseModuleCases(), MiscModuleCases(),
                     CadModuleCases(), CameraModuleCases()})
    for (const ModuleCase& c : cases)
      // Samples of more than a spacing (64 KiB pages) are sized by their module's own test.
      if (c.ext && c.size >= kSmallestReported && c.size + 512 * 10 <= kSpacing) sized.push_back(&c);
  ASSERT_FALSE(sized.empty());

  std::vector<uint8_t> image = RandomBytes((sized.size() + 1) * kSpacing, 2024);
  std::vector<RecordedFile> expected;
  for (size_t i = 0; i < sized.size(); ++i) {
    // Odd multiples of the scan step, so no sample sits at a window's start by accident.
    const size_t offset = i * kSpacing + 512 * (1 + 2 * (i % 5));
    const std::vector<uint8_t> file = sized[i]->sample();
    ASSERT_LE(file.size() + 512 * 10, kSpacing) << sized[i]->name;
    LayAt(image, offset, file);
    expected.push_back({offset, sized[i]->size, sized[i]->ext});
  }
  TempFile disk(image);

  RecordingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.setIsSearching(true);
  engine.initFileSupport(std::vector<std::string>{"FILE_TYPE_COMMON"});
  engine.SetScanBlockSize(512);
  engine.SetReadBlockSize(65536);
  engine.DeepScan(disk.Path(), 0, 0, 0);
  EXPECT_EQ(delegate.completions, 1);
  EXPECT_EQ(delegate.Files(), expected);
}
}  // namespace
