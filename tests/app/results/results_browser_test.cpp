// The results browser offscreen without the service: the filter window's codes, highlights and
// layout; the disk-choice window's rows, answers and languages; the thumbnail grid's request
// pacing and the matching of replies to their requests; the tree pane's counts and three-state
// checks; and every change of the shown list reaching both panes.
#include "ClippedTexts.h"
#include "ProgramRuntimeFolder.h"
#include "DiskFixtures.h"
#include "FileTypeIcon.h"
#include "LocalizedText.h"
#include "NSButton.h"
#include "NSDiskChooseWindow.h"
#include "NSColorExternal.h"
#include "NSFileListPreView.h"
#include "NSFileThumbPreView.h"
#include "NSFilterWindow.h"
#include "NSLanguage.h"
#include "NSProgressHUD.h"
#include "NSResultTreePane.h"
#include "NSResultTrees.h"
#include "NSScanFileView.h"
#include "NSSmallWindow.h"
#include "FakeScanService.h"
#include "NSViewColor.h"
#include "PictureDecodeBudget.h"
#include "PictureReaderRun.h"
#include "NamedImage.h"
#include "ProgressLineFit.h"
#include "QtTestLoop.h"
#include "RMSecondaryScroller.h"
#include "TestPictures.h"
#include "ThumbnailPool.h"

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QFont>
#include <QFontMetrics>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QThreadPool>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

NSFileDataPtr MakeFile(const std::string& name, uint64_t size, const std::string& folder = "/x",
                       const std::string& time = "2024-01-02 03:04:05") {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = name;
  record->Path = folder;
  record->WriteTime = time;
  record->FileSize = size;
  return NSFileData::CreateDelete(record);
}

// ---- Filter window ----

class FilterWindow : public testing::Test {
 protected:
  void SetUp() override {
    NSLanguage::shareInstance().setLanguage(0);
    window.handler = [this](ResultSizeFilter size, ResultTimeFilter time) { answers.emplace_back(size, time); };
    Open(0, 0);
  }
  void TearDown() override {
    window.handler = nullptr;
    window.window()->close();
    NSLanguage::shareInstance().setLanguage(0);
  }
  void Open(ResultSizeFilter size, ResultTimeFilter time) {
    window.setEFilterSize(size);
    window.setEFilterTime(time);
    window.Show(nullptr);
  }
  int ChosenSize() const { return Chosen(window.SizeButtons); }
  int ChosenTime() const { return Chosen(window.TimeButtons); }
  static int Chosen(const std::array<NSButton*, NSFilterWindow::kChoices>& buttons) {
    int chosen = -1;
    for (int choice = 0; choice < NSFilterWindow::kChoices; ++choice) {
      if (buttons[choice]->backgroundColor() != ColorHex(NSFilterWindow::kChosenColor)) continue;
      if (chosen >= 0) return -2;  // two highlighted
      chosen = choice;
    }
    return chosen;
  }

  NSFilterWindow& window = NSFilterWindow::shareInstance();
  std::vector<std::pair<ResultSizeFilter, ResultTimeFilter>> answers;
};

TEST_F(FilterWindow, EachChoiceAppliesItsCodeAndReopensHighlighted) {
  // Grid order of the choices and the codes the list knows them by.
  const ResultSizeFilter sizeCodes[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
  const ResultTimeFilter timeCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const char* sizeTitles[] = {"Any size",  "< 1MB",     "1MB ~ 100MB", "100MB ~ 500MB", "500MB ~ 1GB",
                              "1GB ~ 2GB", "2GB ~ 3GB", "3GB ~ 5GB",   "> 5GB"};
  EXPECT_EQ(ChosenSize(), 0);
  EXPECT_EQ(ChosenTime(), 0);
  for (int choice = 0; choice < NSFilterWindow::kChoices; ++choice) {
    SCOPED_TRACE(choice);
    EXPECT_EQ(window.SizeButtons[choice]->text(), sizeTitles[choice]);
    const int timeChoice = (choice + 4) % NSFilterWindow::kChoices;
    window.SizeButtons[choice]->click();
    window.TimeButtons[timeChoice]->click();
    EXPECT_EQ(ChosenSize(), choice);
    EXPECT_EQ(ChosenTime(), timeChoice);
    window.OKFilterBt->click();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), std::make_pair(sizeCodes[choice], timeCodes[timeChoice]));
    EXPECT_FALSE(window.window()->isVisible());
    Open(sizeCodes[choice], timeCodes[timeChoice]);
    EXPECT_EQ(ChosenSize(), choice);
    EXPECT_EQ(ChosenTime(), timeChoice);
  }
  EXPECT_EQ(window.TimeButtons[7]->text(), "< 90 days");
  EXPECT_EQ(window.TimeButtons[8]->text(), "> 90 days");
}

TEST_F(FilterWindow, ClearAnswersZeroAndTheTitleBarCloseAnswersNothing) {
  // A choice abandoned with the title-bar button is forgotten at the next opening.
  window.SizeButtons[3]->click();
  window.window()->windowButtons()->closeButton->click();
  EXPECT_TRUE(answers.empty());
  Open(9, 8);
  EXPECT_EQ(ChosenSize(), 8);
  EXPECT_EQ(ChosenTime(), 8);
  window.OKFilterBt->click();
  EXPECT_EQ(answers.back(), std::make_pair(ResultSizeFilter{9}, ResultTimeFilter{8}));
  // Clear answers (0, 0) even when nothing was filtered; unknown codes highlight the first choice.
  Open(1, 42);
  EXPECT_EQ(ChosenSize(), 0);
  EXPECT_EQ(ChosenTime(), 0);
  window.RetFilterBt->click();
  EXPECT_EQ(answers.back(), std::make_pair(ResultSizeFilter{0}, ResultTimeFilter{0}));
  EXPECT_FALSE(window.window()->isVisible());
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(FilterWindow, LongerLanguagesWidenItAndRightToLeftMirrorsIt) {
  const struct {
    LanguageId language;
    int width;
  } cases[] = {{6, 650}, {9, 620}, {8, 620}, {11, 620}, {5, 570}, {0, 570}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.language);
    NSLanguage::shareInstance().setLanguage(each.language);
    window.UpdateLanguage();
    EXPECT_EQ(window.window()->contentView()->size(), QSize(each.width, NSFilterWindow::kContentHeight));
    EXPECT_EQ(window.ContentView->width(), each.width - 20);
    EXPECT_EQ(window.FilterSizeTitle->width(), 110 + (each.width - 570));
    EXPECT_EQ(window.RetFilterBt->x(), each.width - 110);
    EXPECT_EQ(window.OKFilterBt->x(), each.width - 225);
  }
  window.SizeButtons[5]->click();
  NSLanguage::shareInstance().setLanguage(7);  // Arabic
  window.UpdateLanguage();
  EXPECT_EQ(window.RetFilterBt->x(), 10);
  EXPECT_EQ(window.OKFilterBt->x(), 125);
  // The first choice of a row sits next to the title, at the right.
  EXPECT_GT(window.SizeButtons[0]->x(), window.SizeButtons[2]->x());
  EXPECT_EQ(window.FilterSizeTitle->x(), window.ContentView->width() - 110);
  // Relabelling keeps the highlight.
  EXPECT_EQ(ChosenSize(), 5);
}

// ---- Disk choice window ----

// Sticks "STICK" of one size on sdb1, sdc1, ...
std::vector<NSDiskModelPtr> Sticks(int count) {
  std::vector<NSDiskModelPtr> sticks;
  for (int i = 0; i < count; ++i) {
    const std::string device = "sd" + std::string(1, static_cast<char>('b' + i)) + "1";
    const diskarbitration::DiskAppearance appearance = MakeDisk(device, "msdos", "STICK", "", 8000000000);
    sticks.push_back(NSDiskModel::Create(appearance.description, QString::fromStdString(appearance.wholeBSDName),
                                         std::make_shared<FakeReadProbe>(true, false)));
  }
  return sticks;
}

QStringList RowTexts(const NSDiskChooseWindow& window, const char* part) {
  QStringList texts;
  for (NSButton* row : window.DiskButtons) texts << row->findChild<QLabel*>(part)->text();
  return texts;
}

// Each row names its stick's device and size, the first is chosen; OK answers the chosen row's
// disk, Cancel and the title-bar close answer null; every question is answered once.
struct DiskChoiceCase {
  const char* label;
  int clicked;  // row clicked before the answer, -1 none
  std::function<void(NSDiskChooseWindow&)> answer;
  const char* device;  // answered disk, "" null
};

class DiskChooseWindowAnswers : public testing::TestWithParam<DiskChoiceCase> {};

TEST_P(DiskChooseWindowAnswers, NameEachDeviceAndAnswerTheChosenDiskOnce) {
  const DiskChoiceCase& c = GetParam();
  NSLanguage::shareInstance().setLanguage(0);
  NSDiskChooseWindow& window = NSDiskChooseWindow::shareInstance();
  std::vector<NSDiskModelPtr> answers;
  window.Choose(Sticks(2), nullptr, [&](NSDiskModelPtr disk) { answers.push_back(std::move(disk)); });
  ASSERT_TRUE(window.window()->isVisible());
  EXPECT_EQ(window.window()->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(RowTexts(window, "DiskTitle"), (QStringList{"STICK (sdb1)", "STICK (sdc1)"}));
  EXPECT_EQ(RowTexts(window, "DiskSize"), (QStringList{"8.00GB", "8.00GB"}));
  EXPECT_EQ(window.chosenRow(), 0);
  if (c.clicked >= 0) window.DiskButtons[static_cast<size_t>(c.clicked)]->click();
  c.answer(window);
  EXPECT_FALSE(window.window()->isVisible()) << c.label;
  ASSERT_EQ(answers.size(), 1u) << c.label;
  EXPECT_EQ(answers[0] ? answers[0]->DAMediaBSDName() : QString(), c.device) << c.label;
  window.CancelBtEvent();  // nobody is asking any more
  EXPECT_EQ(answers.size(), 1u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DiskChooseWindowAnswers,
    testing::Values(DiskChoiceCase{"OK on the second", 1, [](NSDiskChooseWindow& w) { w.OKBt->click(); }, "sdc1"},
                    DiskChoiceCase{"OK as opened", -1, [](NSDiskChooseWindow& w) { w.OKBt->click(); }, "sdb1"},
                    DiskChoiceCase{"Cancel", 1, [](NSDiskChooseWindow& w) { w.CancelBt->click(); }, ""},
                    DiskChoiceCase{"title-bar close", 1,
                                   [](NSDiskChooseWindow& w) { w.window()->windowButtons()->closeButton->click(); },
                                   ""}));

// In every language the window's texts fit; right to left the rows and buttons mirror. Many
// sticks scroll within the rows shown. With MIRENDALE_SCREENSHOT_DIR set the grabs stay there.
TEST(DiskChooseWindow, EveryLanguageFitsAndRightToLeftMirrors) {
  NSDiskChooseWindow& window = NSDiskChooseWindow::shareInstance();
  const QString shots = qEnvironmentVariable("MIRENDALE_SCREENSHOT_DIR");
  for (const LanguageFolder& folder : LanguageFolders()) {
    NSLanguage::shareInstance().setLanguage(folder.id);
    window.Choose(Sticks(folder.id == 7 ? 6 : 2), nullptr, [](NSDiskModelPtr) {});
    QApplication::processEvents();
    EXPECT_EQ(ClippedTexts(window.window()), "") << folder.code;
    if (!shots.isEmpty()) window.window()->grab().save(shots + "/disk-choice-" + folder.code + ".png");
    NSButton* row = window.DiskButtons[0];
    const int title = row->findChild<QLabel*>("DiskTitle")->x();
    const int size = row->findChild<QLabel*>("DiskSize")->x();
    const bool rtl = NSLanguage::shareInstance().Direction() == 1;
    EXPECT_EQ(title > size, rtl) << folder.code;
    EXPECT_EQ(window.CancelBt->x() < window.OKBt->x(), rtl) << folder.code;
    if (folder.id == 7) {
      EXPECT_EQ(window.DiskList->height(), NSDiskChooseWindow::kVisibleRows * 46 - 6);
      EXPECT_GT(window.DiskList->widget()->height(), window.DiskList->height());
      EXPECT_EQ(window.window()->windowTitle(), "اختيار القرص");
    }
    window.CancelBtEvent();
  }
  NSLanguage::shareInstance().setLanguage(0);
}

// ---- Thumbnail grid ----

// Records the grid's requests; the test answers them when it likes.
struct FakeThumbnails {
  struct Asked {
    NSFileDataPtr file;
    FileImageHandler handler;
    FileUnansweredHandler unanswered;
    FileUnansweredHandler serviceEnded;
  };
  std::mutex mutex;
  std::vector<Asked> asked;

  ThumbnailRequestMaker Maker() {
    return [this] {
      return ThumbnailRequest([this](const NSFileDataPtr& file, const FileRequestVolume&, FileImageHandler handler,
                                     FileUnansweredHandler unanswered, FileUnansweredHandler serviceEnded) {
        std::lock_guard lock(mutex);
        asked.push_back({file, std::move(handler), std::move(unanswered), std::move(serviceEnded)});
      });
    };
  }
  size_t Count() {
    WaitForThumbnailPool();
    std::lock_guard lock(mutex);
    return asked.size();
  }
  Asked At(size_t index) {
    std::lock_guard lock(mutex);
    return asked.at(index);
  }
};

PreviewBytes PngBytes() { return EncodedPicture(40, 30, "PNG"); }

class ThumbGrid : public testing::Test {
 protected:
  // A grid of 5 columns by 4 rows in view over the files.
  void Show(const NSFileList& files) {
    manager->SetPreViewFileList(files);
    ShowModel();
  }
  void ShowModel() {
    grid = std::make_unique<NSFileThumbPreView>(manager);
    grid->setThumbnailRequestMaker(fake.Maker());
    grid->setPumpRunning(false);
    grid->handlerShowThumbnail = [this] { return thumbnailsOn; };
    grid->resize(5 * 125 + 20, 4 * 125 + 25);
    grid->show();
    QApplication::processEvents();  // the sizes of a shown widget settle on the loop
    grid->RefreshData();
  }
  NSFileThumbPreViewCell* TileOf(const NSFileDataPtr& file) const {
    for (const auto& [index, tile] : grid->VisibleTiles())
      if (tile->FileData() == file) return tile;
    return nullptr;
  }

  std::shared_ptr<NSPreViewFileListManager> manager = NSPreViewFileListManager::Create();
  FakeThumbnails fake;
  bool thumbnailsOn = true;
  std::unique_ptr<NSFileThumbPreView> grid;
};

TEST_F(ThumbGrid, AtMostFivePerTickNoneWhileScrollingAndTwoTicksAfter) {
  NSFileList files;
  for (int i = 0; i < 200; ++i) files.push_back(MakeFile("p" + std::to_string(i) + ".jpg", 100));
  Show(files);
  ASSERT_GE(grid->VisibleTiles().size(), 20u);
  // With thumbnails off the queue waits untouched.
  thumbnailsOn = false;
  grid->LoadThumbImageTimeEvent();
  EXPECT_EQ(fake.Count(), 0u);
  thumbnailsOn = true;
  for (size_t tick = 1; tick <= 3; ++tick) {
    grid->LoadThumbImageTimeEvent();
    EXPECT_EQ(fake.Count(), 5 * tick);
  }
  // Oldest first: the first tiles of the list were asked for first.
  std::set<NSFileDataPtr> firstAsked;
  for (size_t i = 0; i < 5; ++i) firstAsked.insert(fake.At(i).file);
  EXPECT_EQ(firstAsked, std::set<NSFileDataPtr>(files.begin(), files.begin() + 5));
  for (size_t i = 0; i < 15; ++i) fake.At(i).handler(PngBytes(), std::nullopt);
  ASSERT_TRUE(SpinUntil([&] {
    for (const auto& [index, tile] : grid->VisibleTiles())
      if (tile->isLoadThumb()) return false;
    return true;
  }));
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + 600);
  EXPECT_EQ(grid->StopScrollTime(), 2);
  grid->LoadThumbImageTimeEvent();
  grid->LoadThumbImageTimeEvent();
  EXPECT_EQ(fake.Count(), 15u);
  grid->LoadThumbImageTimeEvent();
  EXPECT_EQ(fake.Count(), 20u);
  // Only files bound to tiles in view were asked for.
  for (size_t i = 0; i < fake.Count(); ++i) EXPECT_LT(fake.At(i).file->FileSize(), 101u);
  for (size_t i = 15; i < 20; ++i) EXPECT_NE(TileOf(fake.At(i).file), nullptr) << i;
}

// Every tile asks through the grid's one client: a connection per tile passes the service's cap
// on a large grid.
TEST_F(ThumbGrid, TilesShareOneServiceConnection) {
  TemporaryRuntime runtime;
  FakeScanService service{runtime};
  NSFileList files;
  for (int i = 0; i < 60; ++i) files.push_back(MakeFile("c" + std::to_string(i) + ".jpg", 100));
  manager->SetPreViewFileList(files);
  grid = std::make_unique<NSFileThumbPreView>(manager);  // its own client, not the fake's maker
  grid->setPumpRunning(false);
  grid->handlerShowThumbnail = [] { return true; };
  grid->resize(5 * 125 + 20, 4 * 125 + 25);
  grid->show();
  QApplication::processEvents();
  grid->RefreshData();
  ASSERT_GE(grid->VisibleTiles().size(), 20u);
  for (int tick = 0; tick < 4; ++tick) {
    grid->LoadThumbImageTimeEvent();
    WaitForThumbnailPool();
  }
  SpinFor(std::chrono::milliseconds(300));
  {
    std::lock_guard lock(service.state->mutex);
    EXPECT_EQ(service.state->connections, 1);
  }
  grid.reset();  // the client goes before the service it is connected to
}

TEST_F(ThumbGrid, EightQueuedGoAsFiveThenThreeAndOtherKindsKeepTheirIcon) {
  NSFileList files;
  for (int i = 0; i < 8; ++i) files.push_back(MakeFile("d" + std::to_string(i) + ".png", 10));
  files.push_back(MakeFile("film.mp4", 10));
  Show(files);
  EXPECT_EQ(grid->QueueLength(), 8u);
  grid->LoadThumbImageTimeEvent();
  EXPECT_EQ(fake.Count(), 5u);
  grid->LoadThumbImageTimeEvent();
  EXPECT_EQ(fake.Count(), 8u);
  grid->LoadThumbImageTimeEvent();
  EXPECT_EQ(fake.Count(), 8u);
  EXPECT_FALSE(TileOf(files[8])->isShowingThumbnail());
}

// Two found files often share a name (IMG_0001.JPG of two folders): a reply belongs to the
// request, so a tile rebound meanwhile never shows the other file's picture or text.
TEST_F(ThumbGrid, RepliesGoToTheirRequestNotToATileShowingTheSameName) {
  const NSFileDataPtr first = MakeFile("IMG_0001.JPG", 10, "/DCIM/100");
  const NSFileDataPtr second = MakeFile("IMG_0001.JPG", 20, "/DCIM/101");
  Show({first});
  grid->LoadThumbImageTimeEvent();
  ASSERT_EQ(fake.Count(), 1u);
  NSFileThumbPreViewCell* tile = TileOf(first);
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->isLoadThumb());

  // The same tile now shows the other file of that name; the first file's picture arrives.
  manager->SetPreViewFileList({second});
  grid->RefreshData();
  ASSERT_EQ(TileOf(second), tile);
  fake.At(0).handler(PngBytes(), std::nullopt);
  ASSERT_TRUE(SpinUntil([&] { return !tile->isLoadThumb(); }));
  EXPECT_FALSE(tile->isShowingThumbnail());
  EXPECT_FALSE(first->isDamaged());
  // The tile is asked for again, now for the file it shows, and shows that picture.
  grid->LoadThumbImageTimeEvent();
  ASSERT_EQ(fake.Count(), 2u);
  EXPECT_EQ(fake.At(1).file, second);
  fake.At(1).handler(PngBytes(), std::nullopt);
  ASSERT_TRUE(SpinUntil([&] { return tile->isShowingThumbnail(); }));
}

TEST_F(ThumbGrid, TextsStayWithTheFileAndFilesWithoutAnyAnswerAreNotAskedAgain) {
  const NSFileDataPtr notes = MakeFile("notes.txt", 30);
  const NSFileDataPtr broken = MakeFile("broken.gif", 1);
  Show({notes, broken});
  grid->LoadThumbImageTimeEvent();
  ASSERT_EQ(fake.Count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    FakeThumbnails::Asked asked = fake.At(i);
    if (asked.file == notes)
      asked.handler(std::nullopt, std::string("hello"));
    else
      asked.handler(std::nullopt, std::nullopt);
  }
  ASSERT_TRUE(SpinUntil([&] { return TileOf(notes)->isShowingText() && broken->isDamaged(); }));
  EXPECT_EQ(notes->PreviewText().value_or(""), "hello");
  // Bound again, the text shows at once and neither file is queued.
  grid->RefreshData();
  EXPECT_TRUE(TileOf(notes)->isShowingText());
  EXPECT_EQ(grid->QueueLength(), 0u);
}

// A request the service gave no answer for says nothing of the file: the tile asks again while it
// is on screen, once its wait has passed, one request at a time, and a grid hidden meanwhile asks
// once it is shown again.
TEST_F(ThumbGrid, AThumbnailWithoutAnAnswerIsAskedAgainWhileOnScreen) {
  for (const bool hiddenMeanwhile : {false, true}) {
    SCOPED_TRACE(hiddenMeanwhile ? "grid hidden meanwhile" : "grid on screen");
    fake.asked.clear();
    const NSFileDataPtr slow = MakeFile("slow.png", 105000);
    Show({slow});
    auto now = std::chrono::steady_clock::now();
    grid->handlerNow = [&now] { return now; };
    grid->LoadThumbImageTimeEvent();
    ASSERT_EQ(fake.Count(), 1u);
    NSFileThumbPreViewCell* tile = TileOf(slow);
    if (hiddenMeanwhile) grid->hide();
    fake.At(0).unanswered();
    ASSERT_TRUE(SpinUntil([&] { return !tile->isLoadThumb(); }));
    EXPECT_FALSE(slow->isDamaged());
    EXPECT_FALSE(tile->isShowingThumbnail());
    grid->LoadThumbImageTimeEvent();
    EXPECT_EQ(fake.Count(), 1u) << "asked again before its wait passed";
    now += NSFileThumbPreView::kFirstRetryWait;
    grid->LoadThumbImageTimeEvent();
    if (hiddenMeanwhile) {
      EXPECT_EQ(fake.Count(), 1u) << "nothing is asked for a grid off screen";
      grid->show();
      grid->LoadThumbImageTimeEvent();
    }
    ASSERT_EQ(fake.Count(), 2u);
    EXPECT_EQ(fake.At(1).file, slow);
    // One request for the file at a time: nothing more while it is in flight.
    now += NSFileThumbPreView::kLongestRetryWait;
    grid->LoadThumbImageTimeEvent();
    EXPECT_EQ(fake.Count(), 2u);
    fake.At(1).handler(PngBytes(), std::nullopt);
    ASSERT_TRUE(SpinUntil([&] { return TileOf(slow)->isShowingThumbnail(); }));
  }
}

// A grid whose requests are never answered: each file is asked after waits of 1, 2, 4, ... seconds
// and at most kMostAsks times in a minute of ticks; one whose service ends after each request went
// out (or declines to answer: busy) is asked again once, then not until the grid is shown anew.
TEST_F(ThumbGrid, UnansweredFilesAreAskedAfterGrowingWaitsAndOnlySoOften) {
  for (const bool serviceEnded : {false, true}) {
    SCOPED_TRACE(serviceEnded ? "service ended after the request" : "no answer");
    fake.asked.clear();
    const NSFileList files{MakeFile("a.jpg", 1), MakeFile("b.png", 2), MakeFile("c.bmp", 3)};
    Show(files);
    auto now = std::chrono::steady_clock::now();
    grid->handlerNow = [&now] { return now; };
    std::map<NSFileDataPtr, std::vector<std::chrono::milliseconds>> asks;
    const auto start = now;
    size_t answered = 0;
    // A minute of ticks, every request left without an answer as soon as it is made.
    for (; now - start <= std::chrono::minutes(1); now += std::chrono::milliseconds(NSFileThumbPreView::kPumpMs)) {
      grid->LoadThumbImageTimeEvent();
      for (; answered < fake.Count(); ++answered) {
        const FakeThumbnails::Asked asked = fake.At(answered);
        asks[asked.file].push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
        serviceEnded ? asked.serviceEnded() : asked.unanswered();
      }
      ASSERT_TRUE(SpinUntil([&] {
        for (const auto& [index, tile] : grid->VisibleTiles())
          if (tile->isLoadThumb()) return false;
        return true;
      }));
    }
    for (const NSFileDataPtr& file : files) {
      const std::vector<std::chrono::milliseconds>& times = asks[file];
      EXPECT_FALSE(file->isDamaged());
      ASSERT_EQ(times.size(), static_cast<size_t>(serviceEnded ? NSFileThumbPreView::kMostServiceEnds
                                                               : NSFileThumbPreView::kMostAsks));
      for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1],
                  std::min(NSFileThumbPreView::kFirstRetryWait * (1 << (i - 1)), NSFileThumbPreView::kLongestRetryWait))
            << i;
    }
    // Shown anew, each file is asked once more.
    grid->hide();
    grid->show();
    grid->LoadThumbImageTimeEvent();
    EXPECT_EQ(fake.Count(), answered + files.size());
  }
}

// A thumbnail the service left unanswered (its reader could not run: busy, or the service ended)
// says nothing of the file: it is never marked damaged, and a file no longer asked for on its own
// is asked again once its tile is scrolled back into view.
TEST_F(ThumbGrid, AFileWhoseServiceWasBusyIsAskedAgainWhenScrolledBackIntoView) {
  NSFileList files;
  for (int i = 0; i < 60; ++i) files.push_back(MakeFile("b" + std::to_string(i) + ".png", 100));
  Show(files);
  auto now = std::chrono::steady_clock::now();
  grid->handlerNow = [&now] { return now; };
  const NSFileDataPtr first = files.front();
  // Each request for the first file ends with its service, until it is no longer asked for.
  size_t seen = 0;
  for (int tick = 0; tick < 200; ++tick, now += NSFileThumbPreView::kLongestRetryWait) {
    grid->LoadThumbImageTimeEvent();
    for (; seen < fake.Count(); ++seen) {
      const FakeThumbnails::Asked asked = fake.At(seen);
      if (asked.file == first)
        asked.serviceEnded();
      else
        asked.handler(PngBytes(), std::nullopt);
    }
    ASSERT_TRUE(SpinUntil([&] {
      for (const auto& [index, tile] : grid->VisibleTiles())
        if (tile->isLoadThumb()) return false;
      return true;
    }));
  }
  const auto asksOfFirst = [&] {
    size_t count = 0;
    for (size_t k = 0; k < fake.Count(); ++k) count += fake.At(k).file == first ? 1 : 0;
    return count;
  };
  const size_t asked = asksOfFirst();
  ASSERT_GE(asked, 1u);
  EXPECT_FALSE(first->isDamaged());
  ASSERT_NE(TileOf(first), nullptr);
  EXPECT_FALSE(TileOf(first)->isShowingThumbnail());
  // Scrolled away and back: asked again (once the pump resumes after the scroll).
  QScrollBar* bar = grid->verticalScrollBar();
  bar->setValue(bar->maximum());
  ASSERT_EQ(TileOf(first), nullptr);
  bar->setValue(0);
  for (int tick = 0; tick <= NSFileThumbPreView::kTicksAfterScroll; ++tick) grid->LoadThumbImageTimeEvent();
  ASSERT_EQ(asksOfFirst(), asked + 1);
  for (size_t k = 0; k < fake.Count(); ++k)
    if (fake.At(k).file == first && k >= seen) fake.At(k).handler(PngBytes(), std::nullopt);
  EXPECT_TRUE(SpinUntil([&] { return TileOf(first) != nullptr && TileOf(first)->isShowingThumbnail(); }));
  EXPECT_FALSE(first->isDamaged());
}

// Only bytes that do not decode make a damaged file. A picture past the decode bound keeps its
// type icon, says it is too large, and is not asked again.
TEST_F(ThumbGrid, APictureTooLargeToDecodeKeepsItsIconAndIsNotDamaged) {
  const NSFileDataPtr small = MakeFile("small.png", 1);
  const NSFileDataPtr huge = MakeFile("huge.bmp", 2);
  const NSFileDataPtr broken = MakeFile("broken.jpg", 3);
  Show({small, huge, broken});
  grid->LoadThumbImageTimeEvent();
  ASSERT_EQ(fake.Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const FakeThumbnails::Asked asked = fake.At(i);
    if (asked.file == small) asked.handler(PngBytes(), std::nullopt);
    if (asked.file == huge) asked.handler(BmpHeader(16000, 16000), std::nullopt);
    if (asked.file == broken) asked.handler(PreviewBytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'x'}, std::nullopt);
  }
  ASSERT_TRUE(SpinUntil([&] { return TileOf(small)->isShowingThumbnail() && broken->isDamaged(); }));
  ASSERT_TRUE(SpinUntil([&] { return TileOf(huge)->isShowingTooLarge(); }));
  EXPECT_FALSE(huge->isDamaged());
  EXPECT_FALSE(small->isDamaged());
  EXPECT_EQ(TileOf(huge)->ThumbToolTip(), Tr("PictureTooLargeToShow"));
  EXPECT_NE(Tr("PictureTooLargeToShow"), "PictureTooLargeToShow");
  // Bound again, neither the picture too large nor the damaged file is asked for.
  grid->RefreshData();
  EXPECT_TRUE(TileOf(huge)->isShowingTooLarge());
  grid->LoadThumbImageTimeEvent();
  EXPECT_EQ(fake.Count(), 4u) << "only the small picture is asked for again";
}

// A reply that finds no room among the decodes under way is neither damaged nor too large: the
// tile keeps its icon, and the picture is asked for again as soon as a decode gives its share
// back, the grid not shown again.
TEST_F(ThumbGrid, APictureWithNoRoomInTheDecodeBudgetIsAskedAgainOnceRoomFrees) {
  const NSFileDataPtr picture = MakeFile("picture.png", 1);
  Show({picture});
  TileOf(picture)->setDecodeWait(std::chrono::milliseconds(0));
  {
    const PictureDecodeReservation all =
        PictureDecodeReservation::Reserve(kPictureDecodeBudgetMiB * 1024 * 1024, std::chrono::milliseconds(0));
    ASSERT_TRUE(all);
    grid->LoadThumbImageTimeEvent();
    ASSERT_EQ(fake.Count(), 1u);
    fake.At(0).handler(PngBytes(), std::nullopt);
    ASSERT_TRUE(SpinUntil([&] { return !TileOf(picture)->isLoadThumb(); }));
    EXPECT_FALSE(picture->isDamaged());
    EXPECT_FALSE(picture->isTooLargeToShow());
    EXPECT_FALSE(TileOf(picture)->isShowingThumbnail());
    // Nothing given back yet: not asked again.
    QCoreApplication::processEvents();
    grid->LoadThumbImageTimeEvent();
    EXPECT_EQ(fake.Count(), 1u);
  }
  ASSERT_TRUE(SpinUntil([&] {
    grid->LoadThumbImageTimeEvent();
    return fake.Count() == 2u;
  }));
  fake.At(1).handler(PngBytes(), std::nullopt);
  EXPECT_TRUE(SpinUntil([&] { return TileOf(picture)->isShowingThumbnail(); }));
}

// Pictures whose bytes begin with "HANGS" or "CRASHES" are read by a reader gone wrong (the reader
// tests' stand-in): one that never answers, with a time limit of `limit`, or one that faults. The
// rest by the reader.
class ReadersGoneWrong {
 public:
  explicit ReadersGoneWrong(std::chrono::milliseconds limit) : m_Kept(CurrentPictureReaderRun()) {
    CurrentPictureReaderRun() = [limit](const PictureReaderRequest& request, const PictureByteReader& read) {
      char head[8] = {};
      read(0, reinterpret_cast<uint8_t*>(head), sizeof head - 1);
      const std::string start(head);
      if (start.rfind("HANGS", 0) != 0 && start.rfind("CRASHES", 0) != 0) return ReadInPictureReader(request, read);
      PictureReaderRequest wrong = request;
      wrong.aimKB = start.rfind("HANGS", 0) == 0 ? 1 : 2;  // the stand-in's "hangs" and "crashes"
      wrong.limits.time = limit;
      return ReadInPictureReader(wrong, read, STAND_IN_READER);
    };
  }
  ~ReadersGoneWrong() { CurrentPictureReaderRun() = m_Kept; }

 private:
  PictureReaderRun m_Kept;
};

PreviewBytes Starting(const std::string& text) { return PreviewBytes(text.begin(), text.end()); }

// A reader killed at its time limit makes the picture too large to show, one that crashes makes
// it damaged; the tile behind two readers that hang waits for them no longer than one limit (the
// tiles' two readers run side by side), and gets its thumbnail.
TEST_F(ThumbGrid, ReadersKilledAtTheirLimitOrCrashedEndTheirTilesAndHoldNoOtherLonger) {
  constexpr auto kLimit = std::chrono::seconds(3);
  const ReadersGoneWrong wrong(kLimit);
  const NSFileDataPtr first = MakeFile("first.jpg", 1);
  const NSFileDataPtr second = MakeFile("second.jpg", 2);
  const NSFileDataPtr picture = MakeFile("picture.png", 3);
  const NSFileDataPtr crashing = MakeFile("crashing.png", 4);
  Show({first, second, picture, crashing});
  grid->LoadThumbImageTimeEvent();
  ASSERT_EQ(fake.Count(), 4u);
  // Answered on a thread of their own, as a connection's reply thread answers: a reply waits
  // there for a free reader.
  const auto askedFor = [this](const NSFileDataPtr& file) {
    for (size_t i = 0; i < fake.Count(); ++i)
      if (fake.At(i).file == file) return fake.At(i);
    return FakeThumbnails::Asked{};
  };
  const FileImageHandler answers[] = {askedFor(first).handler, askedFor(second).handler, askedFor(picture).handler};
  const FileImageHandler crashed = askedFor(crashing).handler;
  const auto start = std::chrono::steady_clock::now();
  std::thread replies([&answers] {
    answers[0](Starting("HANGS"), std::nullopt);
    answers[1](Starting("HANGS"), std::nullopt);
    answers[2](PngBytes(), std::nullopt);
  });
  ASSERT_TRUE(SpinUntil([&] { return TileOf(picture)->isShowingThumbnail(); }, std::chrono::minutes(2)));
  const auto shown = std::chrono::steady_clock::now() - start;
  replies.join();
  EXPECT_GE(shown, kLimit) << "both readers were taken by the pictures ahead";
  EXPECT_LT(shown, 2 * kLimit) << "the tile waited for both readers ahead, one after the other";
  ASSERT_TRUE(SpinUntil([&] { return TileOf(first)->isShowingTooLarge() && TileOf(second)->isShowingTooLarge(); },
                        std::chrono::minutes(2)));
  EXPECT_FALSE(first->isDamaged());
  EXPECT_FALSE(second->isDamaged());
  EXPECT_EQ(TileOf(first)->ThumbToolTip(), Tr("PictureTooLargeToShow"));
  // A reader that faults: the file is damaged, its tile keeps its icon.
  crashed(Starting("CRASHES"), std::nullopt);
  ASSERT_TRUE(SpinUntil([&] { return crashing->isDamaged(); }, std::chrono::minutes(2)));
  EXPECT_FALSE(crashing->isTooLargeToShow());
  EXPECT_FALSE(TileOf(crashing)->isShowingThumbnail());
  EXPECT_FALSE(TileOf(crashing)->isShowingTooLarge());
}

// Tiles ask and decode on threads of their own: the application's other background work, which
// fills Qt's global pool, holds no tile up, nor does a tile hold it.
TEST_F(ThumbGrid, TilesAskAndDecodeWhileTheGlobalPoolIsFull) {
  const NSFileDataPtr picture = MakeFile("picture.png", 1);
  Show({picture});
  std::mutex held;
  std::unique_lock holding(held);
  QThreadPool& global = *QThreadPool::globalInstance();
  for (int k = 0; k < global.maxThreadCount(); ++k) global.start([&held] { std::lock_guard wait(held); });
  grid->LoadThumbImageTimeEvent();
  ASSERT_EQ(fake.Count(), 1u);
  fake.At(0).handler(PngBytes(), std::nullopt);
  EXPECT_TRUE(SpinUntil([&] { return TileOf(picture)->isShowingThumbnail(); }));
  holding.unlock();
  global.waitForDone();
}

TEST_F(ThumbGrid, ChecksFollowTheModelAndTheSelectAllBoxCyclesOnOffAndMixed) {
  NSFileList files{MakeFile("a.jpg", 1), MakeFile("b.jpg", 2), MakeFile("c.jpg", 4)};
  NSResultTrees trees;
  for (const auto& file : files) trees.File(file, "/");
  manager->SetSelectTypeNode(trees.TypeList().at(0));
  ShowModel();
  ASSERT_EQ(grid->Count(), 3);
  EXPECT_EQ(grid->AllSelectBt()->checkState(), Qt::Unchecked);
  TileOf(files[1])->FileNameBt()->click();
  EXPECT_TRUE(manager->isSelected(files[1]));
  EXPECT_EQ(grid->AllSelectBt()->checkState(), Qt::PartiallyChecked);
  grid->AllSelectBt()->click();  // mixed: checks every shown file
  EXPECT_EQ(manager->SelectFileSize(), 7);
  EXPECT_EQ(grid->AllSelectBt()->checkState(), Qt::Checked);
  EXPECT_TRUE(TileOf(files[2])->FileNameBt()->isChecked());
  grid->AllSelectBt()->click();  // on: unchecks them
  EXPECT_EQ(manager->AllSelectFileNum(), 0u);
  EXPECT_EQ(grid->AllSelectBt()->checkState(), Qt::Unchecked);
  EXPECT_FALSE(TileOf(files[0])->FileNameBt()->isChecked());
}

// ---- Tree pane ----

// The first row, top down, whose title starts with `start`; rows passed on the way are expanded,
// which is what makes their child rows.
QTreeWidgetItem* ExpandTo(QTreeWidget* tree, const QString& start) {
  std::vector<QTreeWidgetItem*> rows;
  for (int top = 0; top < tree->topLevelItemCount(); ++top) rows.push_back(tree->topLevelItem(top));
  for (size_t at = 0; at < rows.size(); ++at) {
    if (rows[at]->text(0).startsWith(start)) return rows[at];
    rows[at]->setExpanded(true);
    for (int child = 0; child < rows[at]->childCount(); ++child) rows.push_back(rows[at]->child(child));
  }
  return nullptr;
}

// Every row that exists, as "title/check state/arrow" lines in tree order (children indented).
std::vector<std::string> Rows(QTreeWidget* tree) {
  std::vector<std::string> rows;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    std::string indent;
    for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) indent += "  ";
    const Qt::CheckState check = (*it)->checkState(0);
    const bool arrow = (*it)->childCount() > 0 || (*it)->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    rows.push_back(indent + (*it)->text(0).toStdString() +
                   (check == Qt::Checked     ? " [x]"
                    : check == Qt::Unchecked ? " [ ]"
                                             : " [-]") +
                   (arrow ? (*it)->isExpanded() ? " v" : " >" : ""));
  }
  return rows;
}

TEST(TreePane, CountsAndThreeStateChecksAcrossLevels) {
  auto manager = NSPreViewFileListManager::Create();
  NSResultTrees trees;
  const NSFileList files{MakeFile("a.jpg", 100, "/Vol/Photos/2023"), MakeFile("b.jpg", 200, "/Vol/Photos/2023"),
                         MakeFile("c.jpg", 400, "/Vol/Photos/2024"), MakeFile("d.txt", 800, "/Vol/Docs")};
  for (const auto& file : files) trees.File(file, "/");
  NSResultTreePane pane(manager);
  pane.setListMode(NSResultTreePane::ByPath);
  pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  QTreeWidget* tree = pane.tree(NSResultTreePane::ByPath);
  QTreeWidgetItem* photos = ExpandTo(tree, "Photos");
  QTreeWidgetItem* y2023 = ExpandTo(tree, "2023");
  QTreeWidgetItem* y2024 = ExpandTo(tree, "2024");
  QTreeWidgetItem* root = tree->topLevelItem(0);
  ASSERT_TRUE(photos && y2023 && y2024 && root);
  EXPECT_TRUE(photos->text(0).endsWith("(3)"));
  EXPECT_TRUE(y2023->text(0).endsWith("(2)"));

  const struct {
    QTreeWidgetItem* item;
    Qt::CheckState click;  // the state the user's click gives the box
    Qt::CheckState y2023, y2024, photos, root;
    int64_t bytes;
  } steps[] = {
      {y2023, Qt::Checked, Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked, Qt::PartiallyChecked, 300},
      {y2024, Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked, Qt::PartiallyChecked, 700},
      // Checking a mixed root adds only the bytes not yet checked.
      {root, Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked, 1500},
      // Unchecking a node takes away what was checked under it, and its parents turn mixed.
      {y2023, Qt::Unchecked, Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked, Qt::PartiallyChecked, 1200},
      {photos, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::PartiallyChecked, 800},
      {root, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    steps[i].item->setCheckState(0, steps[i].click);
    EXPECT_EQ(y2023->checkState(0), steps[i].y2023);
    EXPECT_EQ(y2024->checkState(0), steps[i].y2024);
    EXPECT_EQ(photos->checkState(0), steps[i].photos);
    EXPECT_EQ(root->checkState(0), steps[i].root);
    EXPECT_EQ(manager->SelectFileSize(), steps[i].bytes);
  }
}

TEST(TreePane, RowsAreMadeWhenTheirParentIsExpandedAndRefreshesKeepTheShownOnesCurrent) {
  auto manager = NSPreViewFileListManager::Create();
  NSResultTrees trees;
  for (const auto& file :
       {MakeFile("a.jpg", 1, "/Vol/Photos/2023"), MakeFile("b.jpg", 1, "/Vol/Photos/2023"),
        MakeFile("c.jpg", 1, "/Vol/Photos/2024"), MakeFile("d.txt", 1, "/Vol/Docs"), MakeFile("e.txt", 1, "/Backup")})
    trees.File(file, "/");
  NSResultTreePane pane(manager);
  pane.setListMode(NSResultTreePane::ByPath);
  pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  QTreeWidget* tree = pane.tree(NSResultTreePane::ByPath);
  // Only the first top row is open: the folders below Photos have no rows yet, but its arrow shows.
  EXPECT_EQ(Rows(tree),
            (std::vector<std::string>{"Vol (4) [ ] v", "  Photos (3) [ ] >", "  Docs (1) [ ]", "Backup (1) [ ]"}));
  // The type tree opens and selects its first row when it first appears.
  QTreeWidget* types = pane.tree(NSResultTreePane::ByType);
  ASSERT_GT(types->topLevelItemCount(), 0);
  EXPECT_TRUE(types->topLevelItem(0)->isExpanded());
  EXPECT_EQ(types->currentItem(), types->topLevelItem(0));
  EXPECT_GT(types->topLevelItem(0)->childCount(), 0);

  // A collapsed row is checked; its rows, made on expansion, are checked too.
  QTreeWidgetItem* photos = tree->topLevelItem(0)->child(0);
  photos->setCheckState(0, Qt::Checked);
  EXPECT_EQ(manager->AllSelectFileNum(), 3u);
  EXPECT_EQ(photos->childCount(), 0);
  photos->setExpanded(true);
  EXPECT_EQ(Rows(tree), (std::vector<std::string>{"Vol (4) [-] v", "  Photos (3) [x] v", "    2023 (2) [x]",
                                                  "    2024 (1) [x]", "  Docs (1) [ ]", "Backup (1) [ ]"}));

  // The scan goes on: counts of the rows there change, new rows appear at the top and below open
  // rows only; below the collapsed Docs the new folder waits behind an arrow.
  for (const auto& file : {MakeFile("f.jpg", 1, "/Vol/Photos/2023"), MakeFile("g.jpg", 1, "/Vol/Photos/2025"),
                           MakeFile("h.txt", 1, "/Vol/Docs/Old"), MakeFile("i.txt", 1, "/Other")})
    trees.File(file, "/");
  pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  EXPECT_EQ(Rows(tree),
            (std::vector<std::string>{"Vol (7) [-] v", "  Photos (5) [-] v", "    2023 (3) [-]", "    2024 (1) [x]",
                                      "    2025 (1) [ ]", "  Docs (2) [ ] >", "Backup (1) [ ]", "Other (1) [ ]"}));
  tree->topLevelItem(0)->child(1)->setExpanded(true);
  EXPECT_EQ(Rows(tree)[6], "    Old (1) [ ]");

  // A collapsed row is not refreshed; opening it again brings its rows up to date.
  photos->setExpanded(false);
  manager->AddSelectNodeFiles(*trees.PathList()[0]);
  trees.File(MakeFile("j.jpg", 1, "/Vol/Photos/2026"), "/");
  pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  EXPECT_EQ(photos->childCount(), 3);
  photos->setExpanded(true);
  EXPECT_EQ(Rows(tree),
            (std::vector<std::string>{"Vol (8) [-] v", "  Photos (6) [-] v", "    2023 (3) [x]", "    2024 (1) [x]",
                                      "    2025 (1) [x]", "    2026 (1) [ ]", "  Docs (2) [x] v", "    Old (1) [x]",
                                      "Backup (1) [ ]", "Other (1) [ ]"}));
}

TEST(TreePane, ADeepFolderChainOpensDownToTheDepthBoundAndNoFurther) {
  auto manager = NSPreViewFileListManager::Create();
  NSResultTrees trees;
  std::string path;
  for (int level = 0; level < 80; ++level) path += "/f" + std::to_string(level);
  trees.File(MakeFile("deep.txt", 1, path), "/");
  NSResultTreePane pane(manager);
  pane.setListMode(NSResultTreePane::ByPath);
  pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  QTreeWidget* tree = pane.tree(NSResultTreePane::ByPath);
  QTreeWidgetItem* row = tree->topLevelItem(0);
  int depth = 0;
  for (; row->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || row->childCount() > 0; ++depth) {
    ASSERT_LT(depth, 80);
    row->setExpanded(true);
    ASSERT_EQ(row->childCount(), 1);
    row = row->child(0);
  }
  // The rows go 64 levels below the top row; the last one offers no arrow and expands to nothing.
  EXPECT_EQ(depth, 64);
  EXPECT_EQ(row->text(0), "f64 (1)");
  row->setExpanded(true);
  pane.RefreshData();
  EXPECT_EQ(row->childCount(), 0);
}

// The Name and Path columns share what the fixed columns leave, at every width and after a
// language change.
TEST(FileList, NameAndPathColumnsShareTheWidthAtEverySize) {
  NSFileListPreView list(NSPreViewFileListManager::Create());
  list.show();
  QHeaderView* header = list.tableView()->horizontalHeader();
  int previousName = 0;
  for (const int width : {500, 900, 1400, 2000}) {
    list.resize(width, 400);
    if (width == 1400) list.UpdateLanguage();
    QApplication::processEvents();
    const int name = header->sectionSize(NSFileListModel::FileName);
    const int path = header->sectionSize(NSFileListModel::FilePath);
    EXPECT_LE(std::abs(name - path), 1) << width;
    EXPECT_GT(name, previousName) << width;
    previousName = name;
  }
  EXPECT_GT(previousName, 600);
}

// ---- The page: every change of the shown list reaches both panes ----

// A shown page over a model of its own, and the trees a test files its found files into.
class ResultsPageLists : public testing::Test {
 protected:
  ResultsPageLists() {
    page.resize(1100, 700);
    page.show();
  }
  // Hands the filed trees to the page.
  void ShowTrees() { page.TreePane()->setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList()); }

  std::shared_ptr<NSPreViewFileListManager> manager = NSPreViewFileListManager::Create();
  NSScanFileView page{nullptr, manager};
  NSResultTrees trees;
};

TEST_F(ResultsPageLists, TreeSelectionSearchFilterAndSortRebuildBothPanes) {
  const NSFileList files{MakeFile("beach.jpg", 3000000, "/Photos"), MakeFile("alps.jpg", 500, "/Photos"),
                         MakeFile("cat.png", 200000000, "/Photos/Pets"), MakeFile("plan.docx", 9000, "/Docs")};
  for (const auto& file : files) trees.File(file, "/");
  ShowTrees();
  NSFileThumbPreView* grid = page.FileThumbPreView();
  QAbstractItemModel* table = page.FileListPreView()->model();
  // Both panes list the shown list, in its order.
  auto both = [&](std::vector<std::string> names) {
    // Held for the walk: a range-for over the dereferenced copy would drop it at once, and a
    // rebuild on the page's queue may let go of the list while it is walked.
    const NSPreViewFileListManager::ShownList list = manager->FilterPreViewFileList();
    std::vector<std::string> shown;
    for (const auto& file : *list) shown.push_back(file->FileName().value_or(""));
    if (shown != names || grid->Count() != static_cast<int>(names.size()) ||
        table->rowCount() != static_cast<int>(names.size()))
      return false;
    for (int row = 0; row < table->rowCount(); ++row)
      if (table->index(row, NSFileListModel::FileName).data().toString().toStdString() != names[row]) return false;
    for (const auto& [index, tile] : grid->VisibleTiles())
      if (tile->FileData()->FileName().value_or("") != names[static_cast<size_t>(index)]) return false;
    return true;
  };
  // The type tree shows its root at once.
  EXPECT_TRUE(SpinUntil([&] { return both({"beach.jpg", "alps.jpg", "cat.png", "plan.docx"}); }));

  page.setPreViewMode(0);
  EXPECT_EQ(page.CurrentPane(), grid);
  page.setListMode(NSResultTreePane::ByPath);
  QTreeWidget* paths = page.TreePane()->tree(NSResultTreePane::ByPath);
  for (QTreeWidgetItemIterator it(paths); *it; ++it)
    if ((*it)->text(0).startsWith("Photos")) paths->setCurrentItem(*it);
  EXPECT_TRUE(SpinUntil([&] { return both({"beach.jpg", "alps.jpg", "cat.png"}); }));

  page.SearchInput()->setText("a");
  page.SearchEvent();
  EXPECT_TRUE(SpinUntil([&] { return both({"beach.jpg", "alps.jpg", "cat.png"}); }));
  page.SearchInput()->setText("al");
  page.SearchEvent();
  EXPECT_TRUE(SpinUntil([&] { return both({"alps.jpg"}); }));
  page.CloseSearchBtEvent();
  EXPECT_TRUE(SpinUntil([&] { return both({"beach.jpg", "alps.jpg", "cat.png"}); }));

  // Sizes 1 MB to 100 MB; then the clear button of the window.
  page.ApplyFilter(3, 0);
  EXPECT_STREQ(page.FilterImage(), "FilterSelectBt");
  EXPECT_TRUE(SpinUntil([&] { return both({"beach.jpg"}); }));
  page.FilterBtEvent();
  NSFilterWindow& filter = NSFilterWindow::shareInstance();
  EXPECT_EQ(filter.eFilterSize(), 3);
  filter.RetFilterBt->click();
  EXPECT_STREQ(page.FilterImage(), "FilterBt");
  EXPECT_TRUE(SpinUntil([&] { return both({"beach.jpg", "alps.jpg", "cat.png"}); }));

  // Size header: ascending, then descending.
  page.FileListPreView()->handlerSort("FileSize");
  EXPECT_TRUE(SpinUntil([&] { return both({"alps.jpg", "beach.jpg", "cat.png"}); }));
  page.FileListPreView()->handlerSort("FileSize");
  EXPECT_TRUE(SpinUntil([&] { return both({"cat.png", "beach.jpg", "alps.jpg"}); }));

  // A tree row's check runs off the main thread under the message; then every view shows it.
  page.setListMode(NSResultTreePane::ByType);
  page.TreePane()->tree(NSResultTreePane::ByType)->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(SpinUntil(
      [&] { return manager->AllSelectFileNum() == files.size() && grid->AllSelectBt()->checkState() == Qt::Checked; }));
  EXPECT_EQ(table->headerData(0, Qt::Horizontal, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  for (const auto& [index, tile] : grid->VisibleTiles()) EXPECT_TRUE(tile->FileNameBt()->isChecked());

  // A double click in either pane reaches the page's one preview hook.
  std::vector<NSFileDataPtr> previewed;
  page.handlerPreviewFile = [&previewed](const NSFileDataPtr& file) { previewed.push_back(file); };
  NSFileThumbPreViewCell* tile = grid->VisibleTiles().at(0);
  tile->PreViewBtEvent(1000);
  tile->PreViewBtEvent(1400);
  tile->PreViewBtEvent(3000);
  tile->PreViewBtEvent(3600);
  ASSERT_EQ(previewed.size(), 1u);
  EXPECT_EQ(previewed[0], tile->FileData());
  page.ClearData();
  EXPECT_EQ(grid->Count(), 0);
}

// The select-all box of either pane changes the selection off the main thread like a tree row's
// check: it checks the shown files only (here those the search keeps), then every view shows it.
TEST_F(ResultsPageLists, EitherPanesSelectAllBoxChecksTheShownFilesAndEveryViewFollows) {
  for (const auto& file : {MakeFile("beach.jpg", 3000, "/Photos"), MakeFile("alps.jpg", 500, "/Photos"),
                           MakeFile("cat.png", 2000, "/Photos"), MakeFile("plan.docx", 9000, "/Docs")})
    trees.File(file, "/");
  ShowTrees();
  ASSERT_TRUE(SpinUntil([&] { return manager->FilterPreViewFileList()->size() == 4; }));
  page.SearchInput()->setText("jpg");
  page.SearchEvent();
  ASSERT_TRUE(SpinUntil([&] { return page.FileThumbPreView()->Count() == 2; }));
  QCheckBox* gridBox = page.FileThumbPreView()->AllSelectBt();
  QAbstractItemModel* table = page.FileListPreView()->model();
  QTreeWidgetItem* typeRoot = page.TreePane()->tree(NSResultTreePane::ByType)->topLevelItem(0);
  auto settled = [&] {
    for (auto* overlay : page.findChildren<NSProgressHUDView*>())
      if (!overlay->isHidden()) return false;
    return true;
  };
  auto tableBox = [&] { return table->headerData(0, Qt::Horizontal, Qt::CheckStateRole).value<Qt::CheckState>(); };

  emit page.FileListPreView()->tableView()->horizontalHeader()->sectionClicked(NSFileListModel::FileSelect);
  ASSERT_TRUE(SpinUntil([&] { return settled() && manager->AllSelectFileNum() == 2; }));
  EXPECT_EQ(gridBox->checkState(), Qt::Checked);
  EXPECT_EQ(tableBox(), Qt::Checked);
  EXPECT_EQ(typeRoot->checkState(0), Qt::PartiallyChecked);

  gridBox->click();
  ASSERT_TRUE(SpinUntil([&] { return settled() && manager->AllSelectFileNum() == 0; }));
  EXPECT_EQ(gridBox->checkState(), Qt::Unchecked);
  EXPECT_EQ(tableBox(), Qt::Unchecked);
  EXPECT_EQ(typeRoot->checkState(0), Qt::Unchecked);
}

// Switching trees keeps the panes on the node selected last; the tree switched to highlights no
// row of its own then, so a click on the row it showed before shows that row's files again.
TEST_F(ResultsPageLists, ATreeSwitchedBackToShowsItsRowAgainWhenClicked) {
  for (const auto& file : {MakeFile("beach.jpg", 3000, "/Vol/Photos"), MakeFile("alps.jpg", 500, "/Vol/Photos"),
                           MakeFile("plan.docx", 9000, "/Vol/Docs")})
    trees.File(file, "/");
  ShowTrees();
  auto shown = [this] { return manager->FilterPreViewFileList()->size(); };
  QTreeWidget* types = page.TreePane()->tree(NSResultTreePane::ByType);
  QTreeWidget* paths = page.TreePane()->tree(NSResultTreePane::ByPath);
  QTreeWidgetItem* photos = nullptr;
  for (QTreeWidgetItemIterator it(paths); *it; ++it)
    if ((*it)->text(0).startsWith("Photos")) photos = *it;
  ASSERT_NE(photos, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return shown() == 3; }));  // the type tree's root, at once

  page.setListMode(NSResultTreePane::ByPath);
  paths->setCurrentItem(photos);
  ASSERT_TRUE(SpinUntil([&] { return shown() == 2; }));
  page.setListMode(NSResultTreePane::ByType);
  EXPECT_EQ(shown(), 2u);
  EXPECT_EQ(types->currentItem(), nullptr);
  types->setCurrentItem(types->topLevelItem(0));
  EXPECT_TRUE(SpinUntil([&] { return shown() == 3; }));
  page.setListMode(NSResultTreePane::ByPath);
  EXPECT_EQ(paths->currentItem(), nullptr);
  EXPECT_TRUE(paths->selectedItems().isEmpty());
  paths->setCurrentItem(photos);
  EXPECT_TRUE(SpinUntil([&] { return shown() == 2; }));
  // The tree whose node is shown keeps its row.
  page.setListMode(NSResultTreePane::ByPath);
  EXPECT_EQ(paths->currentItem(), photos);
}

// Marks above capitals and combining marks drawn from a fallback font reach beyond the font's
// line height: a row leaves room around it, or "Ünïcode" loses its dots.
// Every row carries its node's icon: the disk, folder, time and category images of the look, and
// for an extension the icon of that file type.
TEST(TreePane, RowsCarryTheirNodesIcons) {
  auto manager = NSPreViewFileListManager::Create();
  NSResultTrees trees;
  trees.File(MakeFile("a.jpg", 1, "/Vol/Photos"), "/");
  NSResultTreePane pane(manager);
  pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  auto image = [](const QIcon& icon) { return icon.pixmap(20, 20).toImage(); };
  const struct {
    int mode;
    QString row;  // title start; empty for the top row
    QIcon icon;
  } rows[] = {
      {NSResultTreePane::ByPath, QString(), NamedImage("List_Tree_Disk")},
      {NSResultTreePane::ByPath, "Photos", NamedImage("List_Tree_Folder")},
      {NSResultTreePane::ByType, QString(), NamedImage("List_Tree_AllType")},
      {NSResultTreePane::ByType, Tr("图片"), NamedImage("List_Tree_ImageType")},
      {NSResultTreePane::ByType, "jpg", FileTypeIcon("a.jpg")},
      {NSResultTreePane::ByTime, QString(), NamedImage("List_Tree_Time")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row.toStdString());
    ASSERT_FALSE(row.icon.isNull());
    QTreeWidget* tree = pane.tree(row.mode);
    QTreeWidgetItem* item = row.row.isEmpty() ? tree->topLevelItem(0) : ExpandTo(tree, row.row);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(image(item->icon(0)), image(row.icon));
  }
}

TEST(TreePane, RowsAreTallEnoughForAccentedNames) {
  auto manager = NSPreViewFileListManager::Create();
  NSResultTrees trees;
  trees.File(MakeFile("a.txt", 1,
                      "/Vol/\xC3\x9Cn\xC3\xAF"
                      "code"),
             "/");
  NSResultTreePane pane(manager);
  pane.resize(300, 400);
  pane.show();
  pane.setListMode(NSResultTreePane::ByPath);
  pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  QTreeWidget* tree = pane.tree(NSResultTreePane::ByPath);
  QTreeWidgetItem* folder = ExpandTo(tree, QString::fromUtf8("\xC3\x9Cn\xC3\xAF"
                                                             "code"));
  ASSERT_NE(folder, nullptr);
  const int needed = QFontMetrics(tree->font()).height() + 4;
  EXPECT_GE(tree->visualItemRect(folder).height(), needed);
  EXPECT_GE(tree->visualItemRect(tree->topLevelItem(0)).height(), needed);
}

// The divider dragged towards either edge stops 100 short of it; widening the page keeps the
// tree pane's width and gives the rest to the results pane.
TEST_F(ResultsPageLists, DividerStopsShortOfEitherEdgeAndTheTreeKeepsItsWidthOnResize) {
  QSplitter* split = page.FilePreView();
  QApplication::processEvents();
  QSplitterHandle* handle = split->handle(1);
  auto drag = [&](int toX) {
    const QPoint from(0, handle->height() / 2);
    const QPoint to = split->mapToGlobal(QPoint(toX, from.y()));
    const QPointF local = handle->mapFromGlobal(to);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, local, QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &move);
    QApplication::sendEvent(handle, &release);
    return split->sizes();
  };
  const int width = split->width();
  EXPECT_EQ(drag(300).first(), 300);
  EXPECT_EQ(drag(5).first(), 100);
  EXPECT_EQ(drag(width - 5).last(), 100);
  const int results = drag(250).last();
  EXPECT_EQ(split->sizes().first(), 250);
  page.resize(page.width() + 200, page.height());
  QApplication::processEvents();
  EXPECT_EQ(split->sizes().first(), 250);
  EXPECT_EQ(split->sizes().last(), results + 200);
}

// Each row's preview button opens that row's file, once also for a double click on it; a press
// dragged off to another row opens nothing.
TEST_F(ResultsPageLists, EachRowsPreviewButtonOpensThatRowsFile) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) trees.File(MakeFile(name, 100, "/Photos"), "/");
  ShowTrees();
  NSFileListPreView* list = page.FileListPreView();
  std::vector<std::string> opened;
  list->handlerPreView = [&](const NSFileDataPtr& file) { opened.push_back(file->FileName().value_or("")); };
  QTableView* table = list->tableView();
  ASSERT_TRUE(SpinUntil([&] { return table->model()->rowCount() == 3; }));
  QApplication::processEvents();
  auto at = [&](int row) {
    return table->visualRect(table->model()->index(row, NSFileListModel::FilePreView)).center();
  };
  auto send = [&](QEvent::Type type, int row) {
    const QPoint point = at(row);
    QMouseEvent event(type, point, table->viewport()->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &event);
  };
  const std::string second = table->model()->index(1, NSFileListModel::FileName).data().toString().toStdString();
  send(QEvent::MouseButtonPress, 1);
  send(QEvent::MouseButtonRelease, 1);
  EXPECT_EQ(opened, std::vector<std::string>{second});
  opened.clear();
  send(QEvent::MouseButtonPress, 1);
  send(QEvent::MouseButtonRelease, 1);
  send(QEvent::MouseButtonDblClick, 1);
  send(QEvent::MouseButtonRelease, 1);
  EXPECT_EQ(opened, std::vector<std::string>{second});
  opened.clear();
  send(QEvent::MouseButtonPress, 0);
  send(QEvent::MouseButtonRelease, 2);
  EXPECT_TRUE(opened.empty());
}

// The list's scroller lies over the rows' right edge instead of taking room beside them; it
// shows when the list scrolls, stays while the pointer rests on it and fades out after.
TEST_F(ResultsPageLists, TheListsScrollerLiesOverTheRowsAndFadesAfterScrolling) {
  for (int file = 0; file < 80; ++file) trees.File(MakeFile("f" + std::to_string(file) + ".txt", 100, "/Docs"), "/");
  ShowTrees();
  QTableView* table = page.FileListPreView()->tableView();
  ASSERT_TRUE(SpinUntil([&] { return table->model()->rowCount() == 80; }));
  QApplication::processEvents();
  RMSecondaryScroller* scroller = nullptr;
  for (auto* each : table->findChildren<RMSecondaryScroller*>())
    if (each->orientation() == Qt::Vertical) scroller = each;
  ASSERT_NE(scroller, nullptr);
  EXPECT_FALSE(table->verticalScrollBar()->isVisible());
  EXPECT_TRUE(scroller->isVisible());
  const QRect rows = table->viewport()->geometry();
  EXPECT_EQ(scroller->geometry().right(), rows.right());
  EXPECT_TRUE(rows.contains(scroller->geometry()));
  EXPECT_EQ(scroller->opacity(), 0.0);

  table->scrollToBottom();
  EXPECT_EQ(scroller->value(), scroller->maximum());
  EXPECT_GT(scroller->maximum(), 0);
  EXPECT_EQ(scroller->opacity(), 1.0);
  EXPECT_TRUE(scroller->isFadeOutPending());
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), scroller->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(scroller, &enter);
  EXPECT_TRUE(scroller->isHovered());
  EXPECT_FALSE(scroller->isFadeOutPending());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(scroller, &leave);
  EXPECT_TRUE(scroller->isFadeOutPending());
  scroller->fadeOut();
  EXPECT_TRUE(SpinUntil([&] { return scroller->opacity() == 0.0; }));

  // Moving it moves the rows.
  scroller->setValue(3);
  EXPECT_EQ(table->verticalScrollBar()->value(), 3);
}

// Searches typed one after another end in the order they were typed: the list shown at the end
// is that of the last search, never of one typed before it that happened to finish later.
TEST_F(ResultsPageLists, SearchesTypedInQuickSuccessionEndWithTheLastOne) {
  // Enough files that a rebuild takes a while and the searches overlap.
  for (int i = 0; i < 20000; ++i)
    trees.File(MakeFile((i % 2 ? "alps_" : "beach_") + std::to_string(i) + ".jpg", 10, "/Vol/Photos"), "/");
  ShowTrees();
  ASSERT_TRUE(SpinUntil([&] { return manager->FilterPreViewFileList()->size() == 20000; }));
  // Each round ends with a search whose list differs from that of every search before it.
  const struct {
    std::vector<std::string> typed;
    std::string prefix;  // what every shown name starts with ("" for both kinds)
    size_t shown;
  } rounds[] = {
      {{"b", "al", "alp"}, "alps_", 10000}, {{"alp", "al", "a"}, "", 20000}, {{"a", "b", "al"}, "alps_", 10000},
      {{"al", "b"}, "beach_", 10000},       {{"al", "alp", ""}, "", 20000},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.typed.back());
    for (const std::string& text : round.typed) {
      page.SearchInput()->setText(QString::fromStdString(text));
      page.SearchEvent();
    }
    SpinUntil([&] { return !manager->isFilter() && manager->SearchStr() == round.typed.back(); });
    // Let anything still on its way arrive before looking.
    for (int spin = 0; spin < 50; ++spin) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(manager->isFilter());
    EXPECT_EQ(manager->SearchStr(), round.typed.back());
    const auto shown = manager->FilterPreViewFileList();
    EXPECT_EQ(shown->size(), round.shown);
    EXPECT_TRUE(std::all_of(shown->begin(), shown->end(), [&round](const NSFileDataPtr& file) {
      return file->FileName().value_or("").rfind(round.prefix, 0) == 0;
    }));
  }
}

// ---- Progress line ----

// The progress line in ever less room: whole while it fits, then the figures shortened in their
// middle (the percentage kept), then the message alone; the disk's message is never cut.
TEST(ProgressLine, TheFiguresGiveWayAndTheMessageIsNeverCut) {
  QFont font;
  font.setPixelSize(14);
  const QFontMetrics metrics(font);
  const QString figures = QStringLiteral("Fortschritt Tiefenscan: 95,31%");
  const QString message = QStringLiteral("Der Datenträger antwortet nicht");
  const int whole = ProgressLineWidth(figures, message, metrics);
  const int messageAlone = metrics.horizontalAdvance(message);
  const struct {
    const char* label;
    int width;
    QString expected;  // empty: the figures shortened before the message
  } cases[] = {
      {"room for all", whole, figures + QString::fromUtf16(kProgressLineJoin) + message},
      {"a little short", whole - 40, QString()},
      {"room for the message only", messageAlone + 10, message},
      {"less than the message", messageAlone - 30, message},
  };
  for (const auto& c : cases) {
    const QString line = FittedProgressLine(figures, message, metrics, c.width);
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(line, c.expected) << c.label;
      continue;
    }
    EXPECT_TRUE(line.endsWith(QString::fromUtf16(kProgressLineJoin) + message)) << line.toStdString();
    EXPECT_TRUE(line.contains(QChar(0x2026)) && line.contains(QStringLiteral("95,31%"))) << line.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(line), c.width) << c.label;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("MIRENDALE_RESOURCE_DIR", QByteArray(MIRENDALE_BUILD_DIR) + "/share/mirendale");
  ProgramRuntimeFolder runtime;
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
