/*
 * Checks the scan mode page, the file type page and a single file type tile by building them
 * offscreen, clicking their buttons and reading back widget state. A disk's volume kind decides
 * which modes are offered, and clicks on tiles edit one shared list of group keys. Layout is
 * checked as x positions, left to right and then mirrored. The language is set outside the pages,
 * so tests that change it put it back at their end.
 */
#include <gtest/gtest.h>

#include "NSSelectScanFileTypeView.h"
#include "NSSelectScanModeView.h"
#include "SetupTestSupport.h"

namespace {

NSDiskModelPtr ModelOfKind(const std::string& kind) {
  return NSDiskModel::Create(MakeDisk("sdz1", kind, "V", "", 1000, "sdz").description, "sdz",
                             std::make_shared<FakeReadProbe>(true, false));
}

// Returns a copy, so a result keeps its keys when later clicks change the page's list.
std::vector<std::string> Keys(const NSSelectScanFileTypeView& page) { return *page.FileTypeArray(); }

}  // namespace

TEST(ScanModePage, OffersOnlyTheModesOfTheKind) {
  const struct {
    const char* kind;
    bool all;
  } cases[] = {{"ntfs", true}, {"NTFS", true}, {"exfat", true}, {"msdos", true}, {"fat32", true},
               {"hfs", false}, {"apfs", false}, {"ext4", false}, {"", false}};
  NSSelectScanModeView page(QRect(0, 0, 960, 500));
  for (const auto& c : cases) {
    // The page is reused between cases. Starting from a mode that no case expects proves that
    // ScanDiskModel makes the choice, not a leftover from the previous kind.
    page.setSelectMode(EScanModeFormatted);
    page.ScanDiskModel(ModelOfKind(c.kind));
    // The page is never shown, so isVisible() would be false throughout; isVisibleTo() asks
    // whether the view would appear with its page.
    EXPECT_EQ(page.ScanView[0]->isVisibleTo(&page), c.all) << c.kind;
    EXPECT_TRUE(page.ScanView[1]->isVisibleTo(&page)) << c.kind;
    EXPECT_EQ(page.ScanView[2]->isVisibleTo(&page), c.all) << c.kind;
    EXPECT_EQ(page.SelectMode(), c.all ? EScanModeDeleted : EScanModeDeep) << c.kind;
  }
}

TEST(ScanModePage, ClickChoosesAndMirrorsInArabic) {
  NSSelectScanModeView page(QRect(0, 0, 960, 500));
  page.ScanDiskModel(ModelOfKind("ntfs"));
  page.ScanBt[1]->click();
  EXPECT_EQ(page.SelectMode(), EScanModeDeep);
  EXPECT_EQ(page.ScanView[1]->backgroundColor(), QColor("#d5eafe"));
  EXPECT_EQ(page.ScanView[0]->backgroundColor(), QColor("#f5f7f9"));
  EXPECT_EQ(page.StepsView->SelectBoxImage[0]->x(), 305);
  EXPECT_EQ(page.SelectIcon[0]->x(), 15);
  UseLanguage(7);
  page.UpdateLanguage();
  EXPECT_EQ(page.StepsView->SelectBoxImage[0]->x(), 640);
  EXPECT_EQ(page.StepsView->StepsText[0]->x(), 690);
  EXPECT_EQ(page.SelectIcon[0]->x(), 895);
  EXPECT_EQ(page.SelectMode(), EScanModeDeep);
  UseLanguage(0);
}

TEST(FileTypePage, GroupKeysFollowTheClicks) {
  NSSelectScanFileTypeView page(QRect(0, 0, 960, 540));
  const std::vector<std::string> canonical{"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"};
  // Taken before the first click, for the identity check at the end.
  const NSFileTypeKeyList list = page.FileTypeArray();
  EXPECT_EQ(Keys(page), canonical);

  page.ImageTypeItemView->SelectBt->click();
  EXPECT_EQ(Keys(page), (std::vector<std::string>{"DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"}));
  EXPECT_FALSE(page.AllTypeItemView->isSelect());
  // Selecting a group again appends its key, so IMAGE moves from first to last. The "all" tile
  // goes by the groups selected, not by their order.
  page.ImageTypeItemView->SelectBt->click();
  EXPECT_EQ(Keys(page), (std::vector<std::string>{"DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER", "IMAGE"}));
  EXPECT_TRUE(page.AllTypeItemView->isSelect());

  page.AllTypeItemView->SelectBt->click();
  EXPECT_TRUE(Keys(page).empty());
  for (const auto& group : page.GroupTiles()) EXPECT_FALSE(group.tile->isSelect());
  page.VideoTypeItemView->SelectBt->click();
  page.ImageTypeItemView->SelectBt->click();
  EXPECT_EQ(Keys(page), (std::vector<std::string>{"VIDEO", "IMAGE"}));
  EXPECT_FALSE(page.AllTypeItemView->isSelect());

  // From VIDEO, IMAGE the "all" tile rebuilds the canonical order instead of appending the four
  // missing keys.
  page.AllTypeItemView->SelectBt->click();
  EXPECT_EQ(Keys(page), canonical);
  page.VideoTypeItemView->SelectBt->click();
  page.AllSelect();
  EXPECT_EQ(Keys(page), canonical);
  // One list for the page's life, changed in place.
  EXPECT_EQ(page.FileTypeArray().get(), list.get());
}

TEST(FileTypePage, StepsHeaderForTwoAndThreeSteps) {
  NSSelectScanFileTypeView page(QRect(0, 0, 960, 540));
  page.ShowScanModelSteps(false);
  EXPECT_FALSE(page.StepsView->StepsImage[1]->isVisibleTo(&page));
  EXPECT_EQ(page.StepsView->StepsImage[2]->x(), 320);
  EXPECT_EQ(page.StepsView->StepsText[2]->x(), 385);
  UseLanguage(7);
  // The header must follow the new language from this call alone; Layout() comes later, for the
  // tiles.
  page.ShowScanModelSteps(true);
  EXPECT_EQ(page.StepsView->StepsImage[0]->x(), 625);
  EXPECT_EQ(page.StepsView->SelectBoxImage[1]->x(), 335);
  EXPECT_EQ(page.StepsView->StepsImage[2]->x(), 15);
  page.Layout();
  EXPECT_EQ(page.ImageTypeItemView->SelectImage->x(), page.ImageTypeItemView->width() - 26);
  EXPECT_EQ(page.ImageTypeItemView->TypeIcon->x(), page.ImageTypeItemView->width() - 74);
  UseLanguage(0);
}

TEST(FileTypeTile, ClickTogglesAndSilentSetDoesNotReport) {
  NSFileTypeItemView tile(QRect(0, 0, 465, 70));
  std::vector<bool> reports;
  tile.handlerSelect = [&](bool select) { reports.push_back(select); };
  tile.SelectBt->click();
  tile.SelectBt->click();
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  // Two clicks left the tile off, so this is a real change, yet the report count stays at 2.
  tile.SetSelectStatus(true);
  EXPECT_TRUE(tile.isSelect());
  EXPECT_EQ(reports.size(), 2u);
}
