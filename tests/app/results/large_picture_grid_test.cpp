// The thumbnail grid against the real service, one large picture at a time, made by the test:
// 60 and 200 megapixel JPEGs and a 100 megapixel PNG get their thumbnails, a 500 MB BMP (126
// megapixels) its thumbnail or its type icon saying it is too large, none is marked damaged, and
// neither process grows by more than the file (the service, once) and one decode (the
// application) with room for the sanitizer's own bookkeeping.
#include "BuiltService.h"
#include "LargePictures.h"
#include "OneThumbnail.h"
#include "LocalizedText.h"
#include "NSFileThumbPreView.h"
#include "PreviewPicture.h"
#include "ServiceProcesses.h"
#include "XPCTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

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
  bool mayBeTooLarge;   // a thumbnail, or the type icon saying the picture is too large
  int64_t decodeBytes;  // the most one decode of it may take in the application
};

class LargePictureGrid : public testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override {
    folder = runtime.path() + "/disks";
    ASSERT_TRUE(fs::create_directory(folder));
    UseBuiltService(folder);
    grid = std::make_unique<NSFileThumbPreView>(manager);
    grid->handlerShowThumbnail = [] { return true; };
    grid->resize(5 * 125 + 20, 4 * 125 + 25);
    grid->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    grid.reset();
    for (pid_t left : ServiceProcesses(ServiceExecutable())) ::kill(left, SIGKILL);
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
  // The service holds the file once (it held three copies); the application the file and one
  // decode.
  EXPECT_LE(serviceGrowth, fileBytes + fileBytes / 10 + kSlackBytes)
      << c.label << ": the service grew by " << serviceGrowth / kMiB << " MiB for " << fileBytes / kMiB << " MiB";
  EXPECT_LE(applicationGrowth, fileBytes + c.decodeBytes + kSlackBytes)
      << c.label << ": the application grew by " << applicationGrowth / kMiB << " MiB for " << fileBytes / kMiB
      << " MiB";
  EXPECT_EQ(ServiceProcesses(ServiceExecutable()), services) << "the service ended";
}

// A JPEG is read at an eighth of its sides, a PNG in rows into the scaled picture; a BMP is
// decoded whole, within the bound.
INSTANTIATE_TEST_SUITE_P(
    Pictures, LargePictureGrid,
    testing::Values(
        PictureCase{"Jpeg60Megapixels", "jpg", 9488, 6324, WriteLargeJpeg, false, 16 * kMiB},
        PictureCase{"Jpeg200Megapixels", "jpg", 17320, 11548, WriteLargeJpeg, false, 32 * kMiB},
        PictureCase{"Png100Megapixels", "png", 10000, 10000, WriteLargePng, false, int64_t{kPictureDecodeMiB} * kMiB},
        PictureCase{"Bmp500MB", "bmp", 12960, 9720, WriteSparseBmp, true, int64_t{kPictureDecodeMiB} * kMiB}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.label); });

}  // namespace
