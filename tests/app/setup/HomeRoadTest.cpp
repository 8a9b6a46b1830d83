// The main window's whole road against the real service: a deleted-file scan of the FAT32
// fixture that finds files, home again, then a deep scan of a raw image that has no partition
// table and no file system, and home once more.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "BuiltService.h"
#include "CarvingTestSupport.h"
#include "DiskFixtures.h"
#include "FixtureImages.h"
#include "SetupTestSupport.h"
#include "NSHomeWindowController.h"
#include "NSLanguage.h"
#include "NSScanFileView.h"
#include "QtTestLoop.h"
#include "ScriptedDeviceSource.h"
#include "XPCTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kRawBytes = 4 << 20;

// Zeros with the sample picture at 1 MiB: no partition table, no file system, one file to carve.
void WriteRawImage(const std::string& path) {
  const std::vector<uint8_t> png = ReadSample("sample.png");
  std::string bytes(kRawBytes, '\0');
  std::copy(png.begin(), png.end(), bytes.begin() + (1 << 20));
  std::ofstream(path, std::ios::binary) << bytes;
}

NSDiskItemView* Tile(NSHomeWindowController& home, const QString& bsdName) {
  NSSelectScanDiskView* page = home.SelectScanDiskScrollView->SelectScanDiskView;
  for (auto* list : {&page->DevicePartitionItem, &page->DeviceDiskItem})
    for (NSDiskItemView* tile : *list)
      if (tile->DiskModel()->DAMediaBSDName() == bsdName) return tile;
  return nullptr;
}

// Presses Scan on the file-type page and waits until the results page's scan has ended.
void ScanToTheEnd(NSHomeWindowController& w) {
  ASSERT_EQ(w.eScanViewType(), EScanViewFileType);
  w.ScanBtEvent();
  ASSERT_EQ(w.eScanViewType(), EScanViewScan);
  // The main window shows Back home when the page reports the end.
  ASSERT_TRUE(SpinUntil([&] { return w.BackHomeBt->isVisibleTo(w.window()); }, std::chrono::seconds(90)))
      << "the scan did not end";
}

}  // namespace

TEST(HomeRoad, HomeAfterAScanThatFoundFilesThenADeepScanOfARawImage) {
  TemporaryRuntime runtime;
  QTemporaryDir devices;
  const std::string fat32 = UnpackFixtureImage("fat32");
  ASSERT_FALSE(fat32.empty());
  // A copy: the service does not follow a link out of the device folder.
  fs::copy_file(fat32, devices.filePath("fat32.img").toStdString());
  WriteRawImage(devices.filePath("raw.img").toStdString());
  UseBuiltService(devices.path().toStdString());

  diskarbitration::DiskAppearance volume =
      MakeDisk("fat32.img", "msdos", "FAT32", "", static_cast<int64_t>(fs::file_size(fat32)));
  volume.description[diskarbitration::kDAVolumeType] = std::string("MS-DOS (FAT32)");
  NSDiskManager manager(std::make_unique<diskarbitration::ScriptedDeviceSource>(
                            std::vector{volume, MakeDisk("raw.img", "", "Raw image", "", kRawBytes)}),
                        std::make_shared<NSRawDeviceReadProbe>(devices.path()));
  NSHomeWindowController w(manager);
  w.SwitchDuration = 0;
  w.window()->show();
  auto& page = static_cast<NSScanFileView&>(*w.ScanFileView());

  // First road: the FAT32 volume, deleted-file scan, every group.
  ASSERT_NE(Tile(w, "fat32.img"), nullptr);
  Tile(w, "fat32.img")->SelectBt->click();
  w.NextBtEvent();
  ASSERT_EQ(w.eScanViewType(), EScanViewMode);
  w.NextBtEvent();
  ScanToTheEnd(w);
  ASSERT_GT(page.ScanDataManager()->AllFileNum(), 0);
  EXPECT_FALSE(page.isScanning());
  EXPECT_FALSE(page.isBackHome());  // found files, not saved

  // Home after a scan that found files offers to save its record first; "Back to Home" goes
  // home without a stop question: the disk page with its Next button.
  AlertRecorder alerts;
  alerts.answers << 1001;
  w.BackHomeBtEvent();
  EXPECT_EQ(alerts.keys, QStringList{QStringLiteral("是否将扫描记录保存后并且返回")});
  EXPECT_EQ(w.eScanViewType(), EScanViewDisk);
  EXPECT_TRUE(w.NextBt->isVisibleTo(w.window()));
  EXPECT_TRUE(w.SelectScanDiskScrollView->isVisibleTo(w.window()));
  EXPECT_FALSE(page.ScanDiskModel());

  // Second road: the raw image offers only the deep scan, which runs and carves the picture.
  ASSERT_NE(Tile(w, "raw.img"), nullptr);
  Tile(w, "raw.img")->SelectBt->click();
  w.NextBtEvent();
  EXPECT_EQ(w.ScanMode, EScanModeDeep);
  ScanToTheEnd(w);
  ASSERT_TRUE(page.ScanDiskModel());
  EXPECT_EQ(page.ScanDiskModel()->DAMediaBSDName(), "raw.img");
  EXPECT_EQ(page.ScanMode(), EScanModeDeep);
  EXPECT_EQ(page.ScanDataManager()->AllFileNum(), 1);
  alerts.answers << 1001;
  w.BackHomeBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewDisk);
  ForgetBuiltService();
}
