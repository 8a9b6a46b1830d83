#include <QApplication>
#include <gtest/gtest.h>

#include "DiskItemLayout.h"
#include "LocalizedText.h"
#include "NSSelectScanDiskView.h"
#include "SetupTestSupport.h"

using diskarbitration::DiskAppearance;

namespace {

QStringList Names(const QList<NSDiskItemView*>& tiles) {
  QStringList names;
  for (const NSDiskItemView* tile : tiles) names << tile->DiskModel()->DAMediaBSDName();
  return names;
}

}  // namespace

TEST(DiskTileColumns, FitsTilesAndNeverGivesZero) {
  const struct {
    int width;
    int columns;
  } cases[] = {{800, 2}, {1000, 3}, {980, 3}, {550, 2}, {549, 1}, {280, 1}, {100, 1}, {0, 1}, {-40, 1}};
  for (const auto& c : cases) EXPECT_EQ(DiskTileColumns(c.width), c.columns) << c.width;
}

TEST(DiskTilePlacement, RowsAndGroupEnds) {
  // Five volumes in 2 columns below a header ending at b = 35.
  DiskGroupPlacement five = PlaceDiskTiles(5, 35, 2);
  ASSERT_EQ(five.tiles.size(), 5u);
  EXPECT_EQ(five.tiles[0], QRect(10, 50, 260, 60));
  EXPECT_EQ(five.tiles[1], QRect(280, 50, 260, 60));
  EXPECT_EQ(five.tiles[4].y(), 35 + 155);
  EXPECT_EQ(five.end, 35 + 215);
  EXPECT_EQ(PlaceDiskTiles(4, 35, 2).end, 35 + 155);
  EXPECT_EQ(PlaceDiskTiles(0, 35, 2).end, 35 + 15);
}

TEST(DiskPage, TilesFollowDiscoveryLive) {
  // A stick with one FAT volume; its whole disk reported after the volume.
  ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sdb1", "msdos", "STICK", "/media/stick", 8000000000, "sdb"),
                                          MakeDisk("sdb", "", "Stick", "", 8000000000)});
  NSSelectScanDiskView page(QRect(0, 0, 800, 500), *disks.manager);
  EXPECT_EQ(Names(page.DevicePartitionItem), QStringList{"sdb1"});
  EXPECT_EQ(Names(page.DeviceDiskItem), QStringList{"sdb"});

  // A readable blank whole disk gets a tile for a deep scan; an excluded volume none.
  disks.source->Appear(MakeDisk("sdc", "", "Blank"));
  disks.source->Appear(MakeDisk("sdd1", "ntfs", "Recovery", "", 1000, "sdd"));
  EXPECT_EQ(page.DevicePartitionItem.size(), 1);
  EXPECT_EQ(Names(page.DeviceDiskItem), (QStringList{"sdb", "sdc"}));

  // A whole disk listed before its volume keeps its one tile when the volume comes.
  disks.source->Appear(MakeDisk("sde", "", "Card"));
  disks.source->Appear(MakeDisk("sde1", "exfat", "CARD", "", 64000000000, "sde"));
  EXPECT_EQ(Names(page.DevicePartitionItem), (QStringList{"sdb1", "sde1"}));
  EXPECT_EQ(Names(page.DeviceDiskItem), (QStringList{"sdb", "sdc", "sde"}));

  // 800 points: two columns, the devices header 40 below the partitions group.
  const int b = page.DevicePartitionView->y() + page.DevicePartitionView->height();
  EXPECT_EQ(page.DevicePartitionItem[1]->geometry(), QRect(280, b + 15, 260, 60));
  EXPECT_EQ(page.DeviceDiskView->y(), b + 15 + 70 + 40);

  disks.source->Disappear("sde1");
  EXPECT_EQ(Names(page.DevicePartitionItem), QStringList{"sdb1"});
  QApplication::processEvents();
}

// Two sticks of one label: each tile also names its device, and stops once the other has gone.
TEST(DiskPage, TilesOfOneLabelShowTheirDeviceNames) {
  ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sdb1", "msdos", "STICK", "", 8000000000, "sdb"),
                                          MakeDisk("sdc1", "msdos", "STICK", "", 8000000000, "sdc"),
                                          MakeDisk("sdd1", "exfat", "CARD", "", 64000000000, "sdd")});
  NSSelectScanDiskView page(QRect(0, 0, 800, 500), *disks.manager);
  QStringList shown;
  for (NSDiskItemView* tile : page.DevicePartitionItem) shown << tile->ShownName();
  EXPECT_EQ(shown, (QStringList{"STICK (sdb1)", "STICK (sdc1)", "CARD"}));
  disks.source->Disappear("sdc1");
  ASSERT_EQ(page.DevicePartitionItem.size(), 2);
  EXPECT_EQ(page.DevicePartitionItem[0]->ShownName(), "STICK");
  QApplication::processEvents();
}

TEST(DiskPage, SelectionReportsAndHighlights) {
  ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sdb", "", "Stick", "", 8000000000),
                                          MakeDisk("sdb1", "msdos", "STICK", "", 4000000000, "sdb"),
                                          MakeDisk("sdb2", "ntfs", "DATA", "", 4000000000, "sdb")});
  NSSelectScanDiskView page(QRect(0, 0, 800, 500), *disks.manager);
  NSDiskModelPtr reported;
  page.handlerSelectScanDisk = [&](const NSDiskModelPtr& model) { reported = model; };

  page.DeviceDiskItem[0]->SelectBt->click();
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported->DAMediaBSDName(), "sdb");
  EXPECT_EQ(page.DeviceDiskItem[0]->backgroundColor(), QColor("#d5eafe"));
  for (NSDiskItemView* volume : page.DevicePartitionItem) EXPECT_TRUE(volume->DiskName->styleSheet().contains("#278ef2"));

  page.DevicePartitionItem[1]->SelectBt->click();
  EXPECT_EQ(reported->DAMediaBSDName(), "sdb2");
  EXPECT_EQ(page.DeviceDiskItem[0]->backgroundColor(), QColor("#f5f7f9"));
  EXPECT_FALSE(page.DevicePartitionItem[0]->DiskName->styleSheet().contains("#278ef2"));

  // The chosen volume goes away: its tile goes, the chosen model stays with whoever holds it.
  disks.source->Disappear("sdb2");
  EXPECT_EQ(page.DevicePartitionItem.size(), 1);
  EXPECT_EQ(reported->DAMediaBSDName(), "sdb2");
  QApplication::processEvents();
}

// Which disks a page offers: volumes always, partitions without a file system for a deep scan,
// whole disks when they can be read or one of their volumes is listed.
TEST(DiskPage, TilesForDisksWithoutAFileSystem) {
  const struct {
    const char* label;
    std::vector<DiskAppearance> disks;
    bool readable;
    QStringList partitions, devices;
  } cases[] = {
      {"raw device, readable", {MakeDisk("loop4", "", "", "", 4194304)}, true, {}, {"loop4"}},
      {"raw device, unreadable", {MakeDisk("loop4", "", "", "", 4194304)}, false, {}, {}},
      {"unreadable disk with a volume",
       {MakeDisk("sdb", "", "Stick"), MakeDisk("sdb1", "msdos", "STICK", "", 1000, "sdb")}, false, {"sdb1"}, {"sdb"}},
      {"bare partition, readable",
       {MakeDisk("sdf", "", "Disk"), MakeDisk("sdf1", "", "", "", 1000, "sdf")}, true, {"sdf1"}, {"sdf"}},
      {"bare partition before its unreadable disk",
       {MakeDisk("sdf1", "", "", "", 1000, "sdf"), MakeDisk("sdf", "", "Disk")}, false, {"sdf1"}, {"sdf"}},
  };
  for (const auto& c : cases) {
    ScriptedDisks disks = MakeScriptedDisks(c.disks, c.readable);
    NSSelectScanDiskView page(QRect(0, 0, 800, 500), *disks.manager);
    EXPECT_EQ(Names(page.DevicePartitionItem), c.partitions) << c.label;
    EXPECT_EQ(Names(page.DeviceDiskItem), c.devices) << c.label;
    // Refresh rebuilds the same tiles from discovery's lists.
    page.RefreshBtEvent();
    EXPECT_EQ(Names(page.DevicePartitionItem), c.partitions) << c.label << " after refresh";
    EXPECT_EQ(Names(page.DeviceDiskItem), c.devices) << c.label << " after refresh";
    QApplication::processEvents();
  }
}

// Started without disk rights, the whole disks whose devices were refused have no tile: the page
// says why under the devices header, in the words of the message a refused disk gives, and the
// device tiles there follow below it. Devices that did not open for another reason, or that
// opened, leave the header without it.
TEST(DiskPage, DisksHiddenForWantOfRightsAreNamedUnderTheDevicesHeader) {
  UseLanguage(0);
  const QString told = FormatText(Tr("DiskNeedsRights"), QCoreApplication::applicationFilePath());
  const struct {
    const char* label;
    RawDeviceOpen opens;
    bool tells;
  } cases[] = {
      {"refused for want of rights", RawDeviceOpen::NeedsRights, true},
      {"failed otherwise", RawDeviceOpen::Failed, false},
      {"opened", RawDeviceOpen::Opened, false},
  };
  for (const auto& c : cases) {
    // A stick with a mounted volume; a second disk with nothing mounted from it is reported later,
    // as discovery reports disks while the page is shown.
    ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sdb1", "msdos", "STICK", "/media/stick", 8000000000, "sdb"),
                                             MakeDisk("sdb", "", "Stick", "", 8000000000)},
                                            c.opens);
    NSSelectScanDiskView page(QRect(0, 0, 800, 500), *disks.manager);
    page.show();
    EXPECT_FALSE(page.NeedsRightsText->isVisible()) << c.label;
    disks.source->Appear(MakeDisk("sda", "", "Disk", "", 500000000000));
    EXPECT_EQ(page.NeedsRightsText->isVisible(), c.tells) << c.label;
    if (!c.tells) continue;
    EXPECT_EQ(page.NeedsRightsText->text(), told);
    const int headerBottom = page.DeviceDiskView->y() + page.DeviceDiskView->height();
    EXPECT_GT(page.NeedsRightsText->y(), headerBottom);
    EXPECT_GE(page.NeedsRightsText->height(), page.NeedsRightsText->heightForWidth(page.NeedsRightsText->width()));
    ASSERT_EQ(Names(page.DeviceDiskItem), QStringList{"sdb"});
    EXPECT_GT(page.DeviceDiskItem[0]->y(), page.NeedsRightsText->geometry().bottom());
    EXPECT_GT(page.height(), page.DeviceDiskItem[0]->geometry().bottom());
    // Collapsed, the group hides the message with its tiles.
    page.DeviceDiskShowBtEvent();
    EXPECT_FALSE(page.NeedsRightsText->isVisible());
  }
  QApplication::processEvents();
}

TEST(DiskPage, CollapsingHidesTilesAndMovesTheDevicesHeader) {
  ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sdb1", "msdos", "A", "", 1000, "sdb"), MakeDisk("sdb", "", "S")});
  NSSelectScanDiskView page(QRect(0, 0, 800, 500), *disks.manager);
  page.show();
  page.DevicePartitionShowBtEvent();
  EXPECT_FALSE(page.DevicePartitionItem[0]->isVisible());
  EXPECT_EQ(page.DeviceDiskView->y(), page.DevicePartitionView->y() + page.DevicePartitionView->height() + 40);
}

TEST(DiskTile, KindLineAndIcon) {
  ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sda2", "ntfs", "Data", "/mnt/data", 120000000000, "sda"),
                                          MakeDisk("sda1", "ext4", "Root", "/", 50000000000, "sda"),
                                          MakeDisk("sda", "", "Disk", "", 500107862016)});
  disks.manager->LoadManager();
  const QList<NSDiskModelPtr> all = disks.manager->AllDiskList();
  NSDiskModelPtr data = all[0];
  data->setMediaFreeSize(50500000000);
  EXPECT_EQ(DiskTypeLine(*data, false), "NTFS      50.50GB/120.00GB");
  EXPECT_EQ(DiskTypeLine(*data, true), "50.50GB/120.00GB      NTFS");
  data->setMediaFreeSize(std::nullopt);
  EXPECT_EQ(DiskTypeLine(*data, false), "NTFS      120.00GB");

  NSDiskItemView tile;
  tile.setDiskModel(all[1]);
  EXPECT_EQ(tile.iconName(), "Disk_OS_Icon");
  NSDiskItemView whole;
  whole.setDiskModel(all[2]);
  EXPECT_EQ(whole.iconName(), "Disk_Icon");
  EXPECT_EQ(whole.DiskType->text(), "500.11GB");
  NSDiskItemView volume;
  volume.setDiskModel(data);
  EXPECT_EQ(volume.iconName(), "Disk_Logic_Icon");
  // A mount's update reaches the newest tile of the model.
  data->setMediaFreeSize(1000000);
  data->handlerUpdateInfo()();
  EXPECT_EQ(volume.DiskType->text(), "NTFS      1000.00KB/120.00GB");
}
