#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "DescriptionBuilder.h"
#include "FakeSysfs.h"
#include "LanguageChange.h"
#include "AppDelegate.h"
#include "LocalizedText.h"
#include "NSApplicationMenu.h"
#include "NSHomeWindowController.h"
#include "NSScanRangeSetWindow.h"
#include "NSScanFileView.h"
#include "RawDevice.h"
#include "SetupTestSupport.h"
#include "ScreenshotFolder.h"

namespace {

struct Home {
  ScriptedDisks disks;
  std::unique_ptr<NSHomeWindowController> window;
};

Home MakeHome(std::vector<diskarbitration::DiskAppearance> present, RawDeviceOpen opens = RawDeviceOpen::Opened) {
  Home home{MakeScriptedDisks(std::move(present), opens), nullptr};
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

// Turns the event loop for at least one second (past every 0.3-second slide and the button's
// delay), and on until `settled` holds or ten seconds have passed.
void SettleAnimations(const std::function<bool()>& settled) {
  const auto least = QDeadlineTimer(1000);
  const auto most = QDeadlineTimer(10000);
  while (!most.hasExpired() && (!least.hasExpired() || !settled())) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

NSScanFileView& ResultsPage(NSHomeWindowController& home) { return static_cast<NSScanFileView&>(*home.ScanFileView()); }

std::vector<diskarbitration::DiskAppearance> Machine() {
  return {MakeDisk("sdb", "", "Stick", "", 8000000000), MakeDisk("sdb1", "msdos", "STICK", "", 8000000000, "sdb"),
          MakeDisk("sdc1", "ext4", "Linux", "", 2000000000, "sdc"), MakeDisk("sdc", "", "Disk", "", 2000000000)};
}

}  // namespace

TEST(MainWindow, ReadStatesAndMissingChoiceShowTheirMessages) {
  AlertRecorder alerts;
  Home home = MakeHome({MakeDisk("sdb1", "ntfs", "DATA", "", 1000, "sdb"), MakeDisk("sdb", "", "S", "", 1000)},
                       RawDeviceOpen::Failed);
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

// Started without disk rights, a volume or a whole disk that refused to open says it needs
// administrator rights and the two ways to get them (the pkexec command that starts this very
// program, or the "disk" group), instead of calling the disk unreachable.
TEST(MainWindow, ADiskRefusedForWantOfRightsSaysHowToGetThem) {
  AlertRecorder alerts;
  UseLanguage(0);
  Home home = MakeHome({MakeDisk("sdb1", "ntfs", "DATA", "", 1000, "sdb"), MakeDisk("sdb", "", "S", "", 1000)},
                       RawDeviceOpen::NeedsRights);
  const QString program = QCoreApplication::applicationFilePath();
  for (const char* name : {"sdb1", "sdb"}) {
    Tile(*home.window, name)->SelectBt->click();
    home.window->NextBtEvent();
    EXPECT_EQ(alerts.keys.last(), "DiskNeedsRights") << name;
    EXPECT_EQ(alerts.arguments.last(), program) << name;
    EXPECT_EQ(home.window->eScanViewType(), EScanViewDisk) << name;
  }
  const QString text = FormatText(Tr("DiskNeedsRights"), program);
  EXPECT_TRUE(text.contains("pkexec env DISPLAY=\"$DISPLAY\" XAUTHORITY=\"$XAUTHORITY\" " + program))
      << text.toStdString();
  EXPECT_TRUE(text.contains("group “disk”")) << text.toStdString();
}

// A raw image on a loop device, with no partition table and no file system, as discovery
// describes it (blkid probes the image itself): its tile is there, and it goes to the deep scan.
TEST(MainWindow, RawImageWithoutAFileSystemOffersTheDeepScan) {
  QTemporaryDir devices;
  constexpr int64_t kImageBytes = 1 << 20;
  std::ofstream(devices.filePath("loop7").toStdString(), std::ios::binary) << std::string(kImageBytes, '\x5a');
  FakeSysfs sysfs;
  sysfs.AddDisk("virtual/block", "loop7", "7:7", kImageBytes / 512);
  diskarbitration::DescriptionEnvironment environment;
  environment.sysRoot = sysfs.root();
  environment.devRoot = devices.path().toStdString();
  environment.udevDataRoot.clear();
  std::optional<diskarbitration::DiskAppearance> raw = diskarbitration::DescribeBlockDevice(environment, "loop7", {});
  ASSERT_TRUE(raw);
  EXPECT_FALSE(diskarbitration::DAText(raw->description, diskarbitration::kDAVolumeKind));

  NSDiskManager manager(std::make_unique<diskarbitration::ScriptedDeviceSource>(std::vector{*raw}),
                        std::make_shared<NSRawDeviceReadProbe>(devices.path()));
  NSHomeWindowController w(manager);
  w.SwitchDuration = 0;
  NSSelectScanDiskView* page = w.SelectScanDiskScrollView->SelectScanDiskView;
  EXPECT_TRUE(page->DevicePartitionItem.isEmpty());
  ASSERT_EQ(page->DeviceDiskItem.size(), 1);
  NSDiskItemView* tile = page->DeviceDiskItem[0];
  EXPECT_EQ(tile->DiskModel()->DAMediaBSDName(), "loop7");
  EXPECT_EQ(tile->DiskModel()->ReadState(), DiskReadStateReadable);
  EXPECT_TRUE(tile->isVisibleTo(w.window()));

  tile->SelectBt->click();
  w.NextBtEvent();
  EXPECT_EQ(w.eScanViewType(), EScanViewFileType);
  EXPECT_EQ(w.ScanMode, EScanModeDeep);
  EXPECT_TRUE(w.ScanRangeBt->isVisibleTo(w.window()));
  EXPECT_EQ(w.DeepScanEndPoint, kImageBytes);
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
  UseRunDeviceFolder();
}

// Home again from the results page, the disk page's tool bar (and "Import scan record" on it)
// is back where the window lays it out, right to left as left to right.
TEST(MainWindow, BackHomeBringsTheImportButtonBackInEitherDirection) {
  QTemporaryDir devices;
  qputenv("MIRENDALE_DEVICE_DIR", devices.path().toUtf8());
  for (const int64_t language : {0, 7}) {
    UseLanguage(language);
    Home home = MakeHome(Machine());
    NSHomeWindowController& w = *home.window;
    const QRect laidOut = w.SelectScanDiskToolView->geometry();
    EXPECT_TRUE(w.ToolView->rect().contains(laidOut)) << language;
    Tile(w, "sdb")->SelectBt->click();
    w.NextBtEvent();
    w.ScanBtEvent();
    ASSERT_EQ(w.eScanViewType(), EScanViewScan) << language;
    w.BackHomeBtEvent();
    ASSERT_EQ(w.eScanViewType(), EScanViewDisk) << language;
    EXPECT_EQ(w.SelectScanDiskToolView->geometry(), laidOut) << language;
    EXPECT_TRUE(w.InputScanBt->isVisibleTo(w.window())) << language;
  }
  UseLanguage(0);
  UseRunDeviceFolder();
}

TEST(MainWindow, AnimatedSwitchEndsWithOnlyTheCurrentPageShown) {
  Home home = MakeHome(Machine());
  NSHomeWindowController& w = *home.window;
  w.SwitchDuration = 300;
  w.window()->show();
  Tile(w, "sdb1")->SelectBt->click();
  w.NextBtEvent();
  w.BackSelectScanDiskBtEvent();  // within the 0.3 seconds
  // The slide ends after 0.3 seconds; a loaded machine may take longer to draw its steps.
  SettleAnimations([&] { return w.SelectScanDiskScrollView->x() == 10 && w.SelectScanModeView->isHidden(); });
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
  SettleAnimations([&] { return w.RecvoeryBt->isVisible() && w.ScanFileView()->view()->x() == 5; });
  EXPECT_TRUE(w.RecvoeryBt->isVisible());
  EXPECT_FALSE(w.StopScanBt->isVisible());
  UseRunDeviceFolder();
}

// Growing and shrinking the window keeps the bars at the window's edges and the card between them,
// on every page, in both directions of writing.
TEST(MainWindow, LayoutFollowsEveryResize) {
  AlertRecorder alerts;
  for (int64_t language : {int64_t{0}, int64_t{7}}) {
    UseLanguage(language);
    Home home = MakeHome(Machine());
    NSHomeWindowController& w = *home.window;
    w.window()->show();
    Tile(w, "sdb1")->SelectBt->click();
    const bool rtl = language == 7;
    for (int page = EScanViewDisk; page <= EScanViewScan; ++page) {
      for (const QSize size : {QSize(1440, 900), QSize(1200, 800), QSize(1000, 640), QSize(1920, 1080)}) {
        w.window()->resize(size);
        QApplication::processEvents();
        const int W = size.width(), H = size.height();
        const QString where = QStringLiteral("page %1 at %2x%3 %4").arg(page).arg(W).arg(H).arg(rtl ? "ar" : "en");
        const std::string at = where.toStdString();
        ASSERT_EQ(w.window()->size(), size) << at;
        EXPECT_EQ(w.NavView->geometry(), QRect(0, 0, W, 45)) << at;
        EXPECT_EQ(w.ToolView->geometry(), QRect(0, H - 70, W, 70)) << at;
        EXPECT_EQ(w.ContentView->geometry(), QRect(10, 45, W - 20, H - 115)) << at;
        const QRect shown = w.PageView(page)->geometry();
        const int margin = page == EScanViewScan ? 5 : 10;
        EXPECT_EQ(shown, QRect(margin, margin, W - 20 - 2 * margin, H - 115 - 2 * margin)) << at;
        NSButton* main = w.MainButton(page);
        EXPECT_EQ(main->geometry(), QRect(rtl ? 10 : W - 170, 10, 160, 50)) << at;
        w.window()->grab().save(QStringLiteral("%1/size-%2-%3x%4-%5.png")
                                    .arg(ScreenshotFolder())
                                    .arg(page)
                                    .arg(W)
                                    .arg(H)
                                    .arg(rtl ? "ar" : "en"));
      }
      if (page == EScanViewDisk) w.NextBtEvent();
      else if (page == EScanViewMode) w.NextBtEvent();
      else if (page == EScanViewFileType) {
        QTemporaryDir devices;
        qputenv("MIRENDALE_DEVICE_DIR", devices.path().toUtf8());
        w.ScanBtEvent();
      }
    }
    w.ScanFileView()->ClearData();
    UseRunDeviceFolder();
  }
  UseLanguage(0);
}

// The back-home button shows its title as tool tip; a title too long for the bar is given the
// room left of the save button and the status lines, where the button cuts it in the middle.
TEST(MainWindow, BackHomeTitleTooLongForTheBarIsCutAndShownWhole) {
  UseLanguage(0);
  Home home = MakeHome(Machine());
  NSHomeWindowController& w = *home.window;
  w.window()->show();
  w.window()->resize(1000, 640);
  QApplication::processEvents();
  EXPECT_EQ(w.BackHomeBt->toolTip(), Tr("BackHomeBt"));
  const int shortWidth = w.BackHomeBt->width();
  EXPECT_GE(shortWidth, w.BackHomeBt->fontMetrics().horizontalAdvance(Tr("BackHomeBt")) + 32);

  const QString longTitle = QString(QStringLiteral("Back to the very first page of the wizard ")).repeated(4);
  w.BackHomeBt->setTitle(longTitle);
  w.ResizeView();
  EXPECT_EQ(w.BackHomeBt->toolTip(), longTitle);
  EXPECT_LT(w.BackHomeBt->width(), w.BackHomeBt->fontMetrics().horizontalAdvance(longTitle));
  EXPECT_LE(w.SaveScanBt->x() + w.SaveScanBt->width() + 20, w.ScanFileNumTitle->x());
  EXPECT_EQ(w.SaveScanBt->x(), w.BackHomeBt->x() + w.BackHomeBt->width() + 20);

  w.UpdateLanguage();
  EXPECT_EQ(w.BackHomeBt->width(), shortWidth);
}

// Every page in English and Arabic at the window's initial size: the large button stands at the
// right end left to right and at the left end right to left. The pictures stay in a folder for
// a look by eye (MIRENDALE_SCREENSHOT_DIR).
// Right to left the window's menu bar reads from the right and each menu opens under its title,
// aligned to the title's right edge; back to left to right after the next switch.
TEST(MainWindow, MenuBarIsMirroredAndMenusOpenUnderTheirTitles) {
  ScriptedDisks disks = MakeScriptedDisks(Machine());
  NSApplicationMenu menu([](LanguageId) {}, [] {});
  NSHomeWindowController home(*disks.manager, [&menu](QWidget* parent) { return menu.CreateMenuBar(parent); });
  home.window()->show();
  auto* bar = home.window()->findChild<QMenuBar*>("ApplicationMenuBar");
  ASSERT_NE(bar, nullptr);
  for (const LanguageId id : {LanguageId(7), LanguageId(0)}) {
    ChangeLanguage(NSLanguage::shareInstance(), id, ShellServices::shared(), &home, [&menu] { menu.UpdateLanguage(); });
    QApplication::processEvents();
    const bool mirrored = id == 7;
    EXPECT_EQ(bar->isRightToLeft(), mirrored) << id;
    QAction* first = bar->actions().first();
    const QRect title = bar->actionGeometry(first);
    // The menus follow one another in reading order.
    EXPECT_EQ(title.x() > bar->actionGeometry(bar->actions().at(1)).x(), mirrored) << id;
    bar->setActiveAction(first);
    QApplication::processEvents();
    QMenu* opened = first->menu();
    ASSERT_TRUE(opened->isVisible()) << id;
    const QRect titleOnScreen(bar->mapToGlobal(title.topLeft()), title.size());
    EXPECT_EQ(opened->geometry().top(), titleOnScreen.bottom() + 1) << id;
    if (mirrored) EXPECT_EQ(opened->geometry().right(), titleOnScreen.right()) << id;
    else EXPECT_EQ(opened->geometry().left(), titleOnScreen.left()) << id;
    bar->grab().save(ScreenshotFolder() + QStringLiteral("/menu-bar-%1.png").arg(id));
    opened->hide();
  }
}

TEST(MainWindow, ScreenshotsOfEveryPageInEnglishAndArabic) {
  AlertRecorder alerts;
  // The scan started below looks for the tile's device among the run's fixtures, never in /dev.
  ASSERT_EQ(ResolveDevicePath("sdb1"), (RunDeviceFolder() + "/sdb1").toStdString());
  const QString folder = ScreenshotFolder();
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

// The header's menu symbol and Support link answer a click at their place in the window, in
// either direction, also in a window made while the language is already right to left. The click
// goes to the window, which finds the widget under it as a user's click does.
TEST(MainWindow, HeaderMenuAndSupportAnswerClicksInEveryDirection) {
  for (const LanguageId language : {LanguageId(0), LanguageId(7), LanguageId(17)}) {
    UseLanguage(language);
    ApplyLanguageToQt(NSLanguage::shareInstance());
    ScriptedDisks disks = MakeScriptedDisks(Machine());
    NSApplicationMenu menu([](LanguageId) {}, [] {});
    NSHomeWindowController home(*disks.manager, [&menu](QWidget* parent) { return menu.CreateMenuBar(parent); });
    home.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(home.window())) << language;
    QApplication::processEvents();
    ASSERT_NE(home.MenuView, nullptr);
    std::vector<QUrl> asked;
    home.HeadView->openUrl = [&asked](const QUrl& url, const std::function<void()>&) {
      asked.push_back(url);
      return true;
    };
    int menusShown = 0;
    // The menu runs its own loop: it is closed as soon as it is up.
    QObject::connect(home.MenuView->MenuMain, &QMenu::aboutToShow, home.MenuView->MenuMain, [&menusShown, &home] {
      ++menusShown;
      QTimer::singleShot(0, home.MenuView->MenuMain, [&home] { home.MenuView->MenuMain->close(); });
    });
    auto clickAt = [&home](QWidget* control) {
      const QPoint at = control->mapTo(home.window(), control->rect().center());
      QTest::mouseClick(home.window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
      QApplication::processEvents();
    };
    clickAt(home.MenuView->PopUpBt);
    EXPECT_EQ(menusShown, 1) << language;
    clickAt(home.HeadView->ServiceBt);
    EXPECT_EQ(asked.size(), 1u) << language;
  }
  UseLanguage(0);
  ApplyLanguageToQt(NSLanguage::shareInstance());
}
