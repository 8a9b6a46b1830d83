#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "NSHomeWindowController.h"
#include "NSScanRangeSetWindow.h"
#include "NSScanFileView.h"
#include "SetupTestSupport.h"

namespace {

struct Home {
  ScriptedDisks disks;
  std::unique_ptr<NSHomeWindowController> window;
};

Home MakeHome(std::vector<diskarbitration::DiskAppearance> present, bool readable = true) {
  Home home{MakeScriptedDisks(std::move(present), readable), nullptr};
  home.window = std::make_unique<NSHomeWindowController>(*home.disks.manager);
  home.window->SwitchDuration = 0;
  return home;
}

NSDiskItemView* Tile(NSHomeWindowController& home, const QString& bsdName) {
  NSSelectScanDiskView* page = home.SelectScanDiskScrollView->SelectScanDiskView;
  for (auto* list : {&page->DevicePartitionItem, &page->DeviceDiskItem}) {
    for (NSDiskItemView* tile : *list) {
      if (tile->DiskModel()->DAMediaBSDName() == bsdName) return tile;
    }
  }
  return nullptr;
}

NSScanFileView& ResultsPage(NSHomeWindowController& home) { return static_cast<NSScanFileView&>(*home.ScanFileView()); }

std::vector<diskarbitration::DiskAppearance> Machine() {
  return {MakeDisk("sdb", "", "Stick", "", 8000000000), MakeDisk("sdb1", "msdos", "STICK", "", 8000000000, "sdb"),
          MakeDisk("sdc1", "ext4", "Linux", "", 2000000000, "sdc"), MakeDisk("sdc", "", "Disk", "", 2000000000)};
}

}  // namespace

TEST(MainWindow, ReadStatesAndMissingChoiceShowTheirMessages) {
  AlertRecorder alerts;
  Home home = MakeHome({MakeDisk("sdb1", "ntfs", "DATA", "", 1000, "sdb"), MakeDisk("sdb", "", "S", "", 1000)}, false);
  home.window->NextBtEvent();
  EXPECT_EQ(alerts.keys, QStringList{"请先选择要恢复磁盘"});
  // An NTFS volume whose device did not open.
  Tile(*home.window, "sdb1")->SelectBt->click();
  home.window->NextBtEvent();
  EXPECT_EQ(alerts.keys.last(), "ConnectError");
  EXPECT_EQ(home.window->eScanViewType(), EScanViewDisk);
  // A whole disk that did not open without protection is let through, straight to the deep scan.
  Tile(*home.window, "sdb")->SelectBt->click();
  home.window->NextBtEvent();
  EXPECT_EQ(home.window->eScanViewType(), EScanViewFileType);
  EXPECT_EQ(home.window->ScanMode, EScanModeDeep);
}

TEST(MainWindow, PagesSwitchInWizardOrder) {
  AlertRecorder alerts;
  Home home = MakeHome(Machine());
  NSHomeWindowController& w = *home.window;
  EXPECT_TRUE(w.NextBt->isVisibleTo(w.window()));
  Tile(w, "sdb1")->SelectBt->click();
  w.NextBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewMode);
  EXPECT_TRUE(w.SelectScanModeView->isVisibleTo(w.window()));
  EXPECT_FALSE(w.SelectScanDiskScrollView->isVisibleTo(w.window()));
  EXPECT_EQ(w.SelectScanModeView->x(), 10);
  w.SelectScanModeView->ScanBt[2]->click();
  w.NextBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewFileType);
  EXPECT_EQ(w.ScanMode, EScanModeFormatted);
  EXPECT_FALSE(w.ScanRangeBt->isVisibleTo(w.window()));
  EXPECT_TRUE(w.ScanBt->isVisibleTo(w.window()));
  EXPECT_FALSE(w.NextBt->isVisibleTo(w.window()));
  // Back keeps the chosen mode; forward again chooses every group again.
  w.SelectScanFileTypeView->VideoTypeItemView->SelectBt->click();
  w.BackSelectScanModeBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewMode);
  EXPECT_EQ(w.SelectScanModeView->SelectMode(), EScanModeFormatted);
  w.NextBtEvent();
  EXPECT_EQ(w.SelectScanFileTypeView->FileTypeArray()->size(), 6u);
  w.BackSelectScanModeBtEvent();
  w.BackSelectScanDiskBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewDisk);
  EXPECT_TRUE(w.SelectScanDiskScrollView->isVisibleTo(w.window()));

  // A deep-only disk skips the mode page both ways.
  Tile(w, "sdc1")->SelectBt->click();
  w.NextBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewFileType);
  EXPECT_TRUE(w.ScanRangeBt->isVisibleTo(w.window()));
  EXPECT_EQ(w.DeepScanEndPoint, 2000000000);
  w.BackSelectScanModeBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewDisk);
  EXPECT_TRUE(alerts.keys.isEmpty());
}

TEST(MainWindow, ScanHandsDiskModeGroupsAndRangeToTheResultsPage) {
  AlertRecorder alerts;
  Home home = MakeHome(Machine());
  NSHomeWindowController& w = *home.window;
  Tile(w, "sdb")->SelectBt->click();
  w.NextBtEvent();
  ASSERT_EQ(w.eScanViewType(), EScanViewFileType);
  // No group: refused, counters zeroed.
  w.SelectScanFileTypeView->AllTypeItemView->SelectBt->click();
  w.ScanBtEvent();
  EXPECT_EQ(alerts.keys, QStringList{"SelectRecoverType"});
  EXPECT_EQ(w.eScanViewType(), EScanViewFileType);
  w.SelectScanFileTypeView->VideoTypeItemView->SelectBt->click();
  w.SelectScanFileTypeView->ImageTypeItemView->SelectBt->click();
  // The range window narrows the range; its answer is kept within the disk.
  w.ScanRangeBtEvent();
  NSScanRangeSetWindow::shareInstance().handler(1000000000, 9000000000);
  EXPECT_EQ(w.DeepScanStartPoint, 1000000000);
  EXPECT_EQ(w.DeepScanEndPoint, 8000000000);
  NSScanRangeSetWindow::shareInstance().window()->close();
  // No device of the machine is read: the scan looks for its device in an empty folder.
  QTemporaryDir devices;
  qputenv("MIRENDALE_DEVICE_DIR", devices.path().toUtf8());
  w.ScanBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewScan);
  EXPECT_TRUE(w.StopScanBt->isVisibleTo(w.window()));
  NSScanFileView& page = ResultsPage(w);
  ASSERT_TRUE(page.ScanDiskModel());
  EXPECT_EQ(page.ScanDiskModel()->DAMediaBSDName(), "sdb");
  EXPECT_EQ(page.ScanMode(), EScanModeDeep);
  ASSERT_TRUE(page.ScanFileType());
  EXPECT_EQ(*page.ScanFileType(), (std::vector<std::string>{"VIDEO", "IMAGE"}));
  EXPECT_EQ(page.ScanDataManager()->StartPoint(), 1000000000);
  EXPECT_EQ(page.ScanDataManager()->EndPoint(), 8000000000);
  // Home again: the disk page at once, the results page parked at the right.
  w.BackHomeBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewDisk);
  EXPECT_TRUE(w.NextBt->isVisibleTo(w.window()));
  EXPECT_EQ(w.ScanFileView()->view()->x(), w.ContentView->width());
  qunsetenv("MIRENDALE_DEVICE_DIR");
}

TEST(MainWindow, AnimatedSwitchEndsWithOnlyTheCurrentPageShown) {
  Home home = MakeHome(Machine());
  NSHomeWindowController& w = *home.window;
  w.SwitchDuration = 300;
  w.window()->show();
  Tile(w, "sdb1")->SelectBt->click();
  w.NextBtEvent();
  w.BackSelectScanDiskBtEvent();  // within the 0.3 seconds
  // Both slides take 0.3 seconds; a loaded machine may need longer to play them, so wait for
  // their end state rather than for a fixed time.
  const auto deadline = QDeadlineTimer(15000);
  while (!deadline.hasExpired() && (w.SelectScanModeView->isVisible() || w.SelectScanDiskScrollView->x() != 10)) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(w.SelectScanDiskScrollView->isVisible());
  EXPECT_FALSE(w.SelectScanModeView->isVisible());
  EXPECT_TRUE(w.NextBt->isVisible());
  EXPECT_FALSE(w.ScanBt->isVisible());
  EXPECT_EQ(w.SelectScanDiskScrollView->x(), 10);
}

// A scan that ends while the results page still slides in leaves the Recover button, not Stop.
TEST(MainWindow, ScanEndedDuringTheSlideLeavesRecoverShown) {
  Home home = MakeHome(Machine());
  NSHomeWindowController& w = *home.window;
  QTemporaryDir devices;
  qputenv("MIRENDALE_DEVICE_DIR", devices.path().toUtf8());
  Tile(w, "sdb1")->SelectBt->click();
  w.NextBtEvent();
  w.NextBtEvent();
  ASSERT_EQ(w.eScanViewType(), EScanViewFileType);
  w.SwitchDuration = 300;
  w.window()->show();
  w.ScanBtEvent();
  ASSERT_EQ(w.eScanViewType(), EScanViewScan);
  ResultsPage(w).handlerScanEnd();  // within the 0.3 seconds
  // The slide takes 0.3 seconds: give it a second, and a loaded machine more for its end state.
  const auto slide = QDeadlineTimer(1000);
  while (!slide.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  const auto deadline = QDeadlineTimer(15000);
  while (!deadline.hasExpired() && !w.RecvoeryBt->isVisible()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(w.RecvoeryBt->isVisible());
  EXPECT_FALSE(w.StopScanBt->isVisible());
  qunsetenv("MIRENDALE_DEVICE_DIR");
}

// Every page in English and Arabic at the window's initial size: the large button stands at the
// right end left to right and at the left end right to left. The pictures stay in a folder for
// a look by eye (MIRENDALE_SCREENSHOT_DIR, else the temporary folder).
TEST(MainWindow, ScreenshotsOfEveryPageInEnglishAndArabic) {
  AlertRecorder alerts;
  const QString folder = qEnvironmentVariableIsSet("MIRENDALE_SCREENSHOT_DIR")
                             ? qEnvironmentVariable("MIRENDALE_SCREENSHOT_DIR")
                             : QDir::tempPath() + "/mirendale-setup-shots";
  QDir().mkpath(folder);
  for (int64_t language : {int64_t{0}, int64_t{7}}) {
    UseLanguage(language);
    Home home = MakeHome(Machine());
    NSHomeWindowController& w = *home.window;
    w.window()->show();
    ASSERT_EQ(w.window()->size(), QSize(NSHomeWindowController::kInitialWidth, NSHomeWindowController::kInitialHeight));
    const bool rtl = language == 7;
    auto shoot = [&](const char* name) {
      QApplication::processEvents();
      const QImage image = w.window()->grab().toImage();
      ASSERT_EQ(image.size(), w.window()->size() * w.window()->devicePixelRatio());
      image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, rtl ? "ar" : "en"));
      // Sample the large button's place near its outer end, away from its title.
      const int y = w.window()->height() - 58;
      const QColor left = image.pixelColor(20, y);
      const QColor right = image.pixelColor(w.window()->width() - 20, y);
      const QColor blue("#0789fa");
      EXPECT_EQ(rtl ? left : right, blue) << name;
      EXPECT_NE(rtl ? right : left, blue) << name;
    };
    Tile(w, "sdb1")->SelectBt->click();
    shoot("1-disks");
    w.NextBtEvent();
    shoot("2-mode");
    w.SelectScanModeView->ScanBt[1]->click();
    w.NextBtEvent();
    shoot("3-filetypes");
    w.ScanBtEvent();
    shoot("4-results");
    w.ScanRangeBtEvent();
    NSScanRangeSetWindow::shareInstance().window()->grab().save(QStringLiteral("%1/5-range-%2.png").arg(folder, rtl ? "ar" : "en"));
    NSScanRangeSetWindow::shareInstance().window()->close();
  }
  UseLanguage(0);
}
