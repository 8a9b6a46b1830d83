// The thumbnail grid against the real service, one large picture at a time, made by the test:
// 60 and 200 megapixel JPEGs and a 100 megapixel PNG get their thumbnails, a 500 MB BMP (126
// megapixels) and a 108 megapixel progressive JPEG whose frame header lies past 320 KiB their
// thumbnail or their type icon saying they are too large, none is marked damaged, and neither
// process grows by more than the file, once (the decode is the reader's, in a process of its own),
// with room for the sanitizer's own bookkeeping. Eight 60 megapixel progressive JPEGs shown at
// once, of 4:2:0 and of 4:4:4 sampling, get their thumbnails from tile readers within their own
// shares, within the budget; a picture too large to show costs the service a read of its header
// only, for its tile and for its preview.
#include "BuiltService.h"
#include "LargePictures.h"
#include "OneThumbnail.h"
#include "LocalizedText.h"
#include "TestPictures.h"
#include "NSFileThumbPreView.h"
#include "NSFilePreviewManager.h"
#include "PictureDecodeBudget.h"
#include "PictureReaderLimits.h"
#include "PreviewPicture.h"
#include "ServiceProcesses.h"
#include "ThumbnailPool.h"
#include "XPCTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kWait = std::chrono::seconds(120);
constexpr int64_t kMiB = 1024 * 1024;
// What the sanitizer keeps besides: shadow memory, freed blocks held back a while, and the
// rest of the process moving on meanwhile.
constexpr int64_t kSlackBytes = 160 * kMiB;

fs::path ServiceExecutable() { return fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan"); }

struct PictureCase {
  const char* label;
  const char* extension;
  uint32_t width, height;
  bool (*write)(const std::string& path, uint32_t width, uint32_t height);
  bool mayBeTooLarge;  // a thumbnail, or the type icon saying the picture is too large
};

class LargePictureGrid : public testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override {
    folder = runtime.path() + "/disks";
    ASSERT_TRUE(fs::create_directory(folder));
    UseBuiltService(folder);
    grid = ShownThumbnailGrid(manager);
  }
  void TearDown() override {
    grid.reset();
    for (pid_t left : ServiceProcesses(ServiceExecutable())) ::kill(left, SIGKILL);
    // Decodes a slow machine has left running end with their test, not in the next one's
    // measure of the process's peak.
    WaitForThumbnailPool();
    ForgetBuiltService();
  }

  TemporaryRuntime runtime;
  std::string folder;
  std::shared_ptr<NSPreViewFileListManager> manager = NSPreViewFileListManager::Create();
  std::unique_ptr<NSFileThumbPreView> grid;
};

TEST_P(LargePictureGrid, GetsItsThumbnailHoldingTheFileOnceAndOneDecode) {
  const PictureCase& c = GetParam();
  // A small picture first: the service is started and the grid's client connected.
  ASSERT_TRUE(WriteLargePng(folder + "/small.img", 64, 48));
  const NSFileDataPtr small = CarvedPictureAtStart("small.img", "png", fs::file_size(folder + "/small.img"));
  const OneThumbnail first = ShowOneThumbnail(*grid, *manager, small, 0, kWait);
  ASSERT_NE(first.tile, nullptr);
  ASSERT_TRUE(first.tile->isShowingThumbnail());
  const std::vector<pid_t> services = ServiceProcesses(ServiceExecutable());
  ASSERT_EQ(services.size(), 1u);

  const std::string path = folder + "/picture.img";
  ASSERT_TRUE(c.write(path, c.width, c.height)) << c.label;
  const auto fileBytes = static_cast<int64_t>(fs::file_size(path));
  const NSFileDataPtr file = CarvedPictureAtStart("picture.img", c.extension, static_cast<uint64_t>(fileBytes));
  const OneThumbnail shown = ShowOneThumbnail(*grid, *manager, file, services.front(), kWait);
  NSFileThumbPreViewCell* tile = shown.tile;
  ASSERT_NE(tile, nullptr) << c.label << ": no answer";
  const int64_t serviceGrowth = shown.serviceGrowth;
  const int64_t applicationGrowth = shown.applicationGrowth;

  EXPECT_FALSE(file->isDamaged()) << c.label;
  if (c.mayBeTooLarge) {
    EXPECT_TRUE(tile->isShowingThumbnail() || tile->isShowingTooLarge()) << c.label;
    if (tile->isShowingTooLarge()) {
      EXPECT_EQ(tile->ThumbToolTip(), Tr("PictureTooLargeToShow"));
    }
  } else {
    EXPECT_TRUE(tile->isShowingThumbnail()) << c.label;
  }
  // Each holds the file once (the service held three copies); the application's decode is its
  // reader's.
  EXPECT_LE(serviceGrowth, fileBytes + fileBytes / 10 + kSlackBytes)
      << c.label << ": the service grew by " << serviceGrowth / kMiB << " MiB for " << fileBytes / kMiB << " MiB";
  EXPECT_LE(applicationGrowth, fileBytes + fileBytes / 10 + kSlackBytes)
      << c.label << ": the application grew by " << applicationGrowth / kMiB << " MiB for " << fileBytes / kMiB
      << " MiB";
  EXPECT_EQ(ServiceProcesses(ServiceExecutable()), services) << "the service ended";
}

// A JPEG is read at an eighth of its sides, a PNG and a BMP in rows into the scaled picture; a
// progressive JPEG keeps its coefficients, which may pass a tile reader's ceiling.
INSTANTIATE_TEST_SUITE_P(
    Pictures, LargePictureGrid,
    testing::Values(
        PictureCase{"Jpeg60Megapixels", "jpg", 9488, 6324, WriteLargeJpeg, false},
        PictureCase{"Jpeg200Megapixels", "jpg", 17320, 11548, WriteLargeJpeg, false},
        PictureCase{"Png100Megapixels", "png", 10000, 10000, WriteLargePng, false},
        PictureCase{"Bmp500MB", "bmp", 12960, 9720, WriteSparseBmp, true},
        PictureCase{"PaddedProgressiveJpeg108Megapixels", "jpg", 12000, 9000, WritePaddedProgressiveJpeg, true}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.label); });

// Eight 60 megapixel progressive JPEGs in view at once, of 4:2:0 and of 4:4:4 sampling: a decode
// at any scale would keep its picture's coefficients (180 and 360 MiB), more than a tile reader's
// ceiling; each tile is read from its DC coefficients within its own share, and every one gets
// its thumbnail without the grid being shown again.
TEST_F(LargePictureGrid, EightProgressiveJpegsAtOnceAreAllDrawnWithinTheBudget) {
  ASSERT_TRUE(WriteLargePng(folder + "/small.img", 64, 48));
  const OneThumbnail first = ShowOneThumbnail(
      *grid, *manager, CarvedPictureAtStart("small.img", "png", fs::file_size(folder + "/small.img")), 0, kWait);
  ASSERT_NE(first.tile, nullptr);
  struct Sampling {
    const char* label;
    bool (*write)(const std::string& path, uint32_t width, uint32_t height);
  };
  for (const Sampling& sampling :
       {Sampling{"4:2:0", WriteProgressiveJpeg}, Sampling{"4:4:4", WriteProgressiveJpeg444}}) {
    const std::string kind = sampling.label[2] == '2' ? "half" : "full";
    ASSERT_TRUE(sampling.write(folder + "/" + kind + "0.img", 9488, 6324)) << sampling.label;
    NSFileList files;
    for (int k = 0; k < 8; ++k) {
      const std::string device = kind + std::to_string(k) + ".img";
      if (k > 0) fs::copy_file(folder + "/" + kind + "0.img", folder + "/" + device);
      files.push_back(CarvedPictureAtStart(device, "jpg", fs::file_size(folder + "/" + device)));
    }
    // What the decodes hold of the budget, looked at while the grid is shown.
    std::atomic<bool> showing{true};
    std::atomic<uint64_t> mostHeld{0};
    std::thread watch([&] {
      while (showing) {
        mostHeld = std::max<uint64_t>(mostHeld, PictureDecodeReservation::HeldBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const OneThumbnail shown = ShowThumbnails(*grid, *manager, files, 0, 2 * kWait);
    showing = false;
    watch.join();
    ASSERT_NE(shown.tile, nullptr) << sampling.label << ": no answer for every tile";
    // Each tile within its own share: none was tried again with a larger one.
    EXPECT_LE(mostHeld, kThumbnailDecodes * picture_reader_limits::TileFit(0).memoryBytes)
        << sampling.label << ": the decodes held " << mostHeld / kMiB << " MiB";
    for (const auto& [index, tile] : grid->VisibleTiles())
      EXPECT_TRUE(tile->isShowingThumbnail()) << sampling.label << ": tile " << index;
    for (const NSFileDataPtr& file : files) EXPECT_FALSE(file->isDamaged() || file->isTooLargeToShow());
    EXPECT_LE(shown.applicationGrowth, int64_t{kPictureDecodeBudgetMiB} * kMiB + kSlackBytes)
        << sampling.label << ": the application grew by " << shown.applicationGrowth / kMiB << " MiB";
    for (int k = 0; k < 8; ++k) fs::remove(folder + "/" + kind + std::to_string(k) + ".img");
  }
}

struct TooLargeCase {
  const char* label;
  uint64_t deviceBytes;
  std::vector<uint8_t> start;  // the file's first bytes; the rest a hole of zeros
};

// A picture too large to show costs the service a read of its header only, for its tile and for
// its preview, and reaches the application as its header, which says it is too large.
TEST_F(LargePictureGrid, APictureTooLargeToShowCostsItsHeaderOnly) {
  ASSERT_TRUE(WriteLargePng(folder + "/small.img", 64, 48));
  const OneThumbnail first = ShowOneThumbnail(
      *grid, *manager, CarvedPictureAtStart("small.img", "png", fs::file_size(folder + "/small.img")), 0, kWait);
  ASSERT_NE(first.tile, nullptr);
  const std::vector<pid_t> services = ServiceProcesses(ServiceExecutable());
  ASSERT_EQ(services.size(), 1u);
  std::vector<uint8_t> hostile = BmpHeader(60000, 60000);
  hostile.resize(4096);
  const TooLargeCase cases[] = {
      {"a 500 MB BMP of 126 megapixels", 54 + uint64_t{12960} * 9720 * 4, BmpHeader(12960, 9720)},
      // Carved at its claimed size, cut at the device's end.
      {"a 4 KiB header claiming 60000 x 60000", 637534208, hostile},
  };
  for (const TooLargeCase& c : cases) {
    const std::string device = folder + "/large.img";
    {
      std::ofstream out(device, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.start.data()), static_cast<std::streamsize>(c.start.size()));
    }
    fs::resize_file(device, c.deviceBytes);
    const NSFileDataPtr file = CarvedPictureAtStart("large.img", "bmp", c.deviceBytes);
    const int64_t readBefore = ProcessReadBytes(services.front());
    const OneThumbnail shown = ShowOneThumbnail(*grid, *manager, file, services.front(), kWait);
    ASSERT_NE(shown.tile, nullptr) << c.label;
    EXPECT_TRUE(shown.tile->isShowingTooLarge()) << c.label;
    EXPECT_FALSE(file->isDamaged()) << c.label;

    std::promise<std::optional<PreviewBytes>> answer;
    NSFilePreviewManager::shareInstance().Preview(
        file, VolumeOf(nullptr, file->ScanMode()),
        [&answer](std::optional<PreviewBytes> image, std::optional<std::string>) {
          answer.set_value(std::move(image));
        },
        [&answer] { answer.set_value(std::nullopt); });
    std::future<std::optional<PreviewBytes>> preview = answer.get_future();
    ASSERT_EQ(preview.wait_for(kWait), std::future_status::ready) << c.label;
    const std::optional<PreviewBytes> bytes = preview.get();
    ASSERT_TRUE(bytes) << c.label;
    EXPECT_LE(bytes->size(), 4096u) << c.label;
    EXPECT_TRUE(DecodePictureToFit(*bytes, QSize(800, 600), kWindowDecodeWait).tooLarge) << c.label;
    // The service reads in windows of a mebibyte: a few of them, not the file.
    const int64_t read = ProcessReadBytes(services.front()) - readBefore;
    EXPECT_LE(read, 8 * kMiB) << c.label << ": the service read " << read / kMiB << " MiB";
    EXPECT_LE(shown.serviceGrowth, 32 * kMiB) << c.label;
    EXPECT_LE(shown.applicationGrowth, 32 * kMiB) << c.label;
    fs::remove(device);
  }
}

}  // namespace
