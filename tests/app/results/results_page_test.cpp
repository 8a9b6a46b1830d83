// The results page and the recovery window offscreen: rows arriving in batches, a real
// deleted-file scan of the FAT32 fixture through the service with its progress texts, the target
// refusals, and recoveries in the three layouts checked byte for byte against the manifest.
#include "AbruptEndSteps.h"
#include "ActingForUser.h"
#include "BuiltService.h"
#include "DeepPathRecord.h"
#include "DeepScanFile.h"
#include "DeepScanRange.h"
#include "FixtureImages.h"
#include "HeldReadFs.h"
#include "HeldRemovalFs.h"
#include "LanguageChange.h"
#include "LocalizedText.h"
#include "NSAlert.h"
#include "NSButton.h"
#include "NSFileListPreView.h"
#include "NSFileThumbPreView.h"
#include "NSFilterWindow.h"
#include "NSPreViewObject.h"
#include "NSPreViewWindow.h"
#include "NSPreviewWindows.h"
#include "NSProgressHUD.h"
#include "PreviewCache.h"
#include "QtPreviewImageCodec.h"
#include "NSRecvoeryFileWindow.h"
#include "NSLanguage.h"
#include "RecoveryFailure.h"
#include "RecoveryPartName.h"
#include "NSResultTreePane.h"
#include "NSScanFileView.h"
#include "NSStringMyExtensions.h"
#include "QtPreviewImageCodec.h"
#include "QtTestLoop.h"
#include "QuestionsInFront.h"
#include "RecoveryFolderDialog.h"
#include "ScreenshotFolder.h"
#include "../../platform/foundation/ScopedEnvironment.h"
#include "RecoveryTargetPaths.h"
#include "ScanProgressTexts.h"
#include "ServiceProcesses.h"
#include "ScanRecordFolder.h"
#include "ScanRecordFormat.h"
#include "ScanRecordReader.h"
#include "ScanRecordWriter.h"
#include "NSTools.h"
#include "XPCTestSupport.h"
#include "MountedVolume.h"
#include "ScopedTmpfs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QTextLayout>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <signal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The application made by main for the whole run.
QApplication& Application() { return *qApp; }

// What a message shows: without the marks that bind a path into one piece.
QString Shown(QString text) { return text.remove(QChar(0x2060)); }

NSFileDataPtr MakeFile(const std::string& name, uint64_t size) {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = name;
  record->Path = "/x";
  record->WriteTime = "2024-01-02 03:04:05";
  record->FileSize = size;
  return NSFileData::CreateDelete(record);
}

std::string Sha256OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return Sha256Hex(bytes);
}

NSDiskModelPtr TargetVolume(quint64 free) {
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("sdz1");
  description[diskarbitration::kDAVolumeKind] = std::string("ext4");
  NSDiskModelPtr volume = NSDiskModel::Create(description);
  volume->setMediaFreeSize(free);
  return volume;
}

std::string MakeTemporaryFolder() {
  char pattern[] = "/tmp/mirendale-recovered-XXXXXX";
  return ::mkdtemp(pattern);
}

// No service can be started while it lives: every save ends as a failure of its connection.
struct NoService {
  TemporaryRuntime runtime;
  const std::string empty = MakeTemporaryFolder();
  ScopedEnvironment environment;
  NoService() { environment.set("MIRENDALE_LIBEXEC_DIR", empty); }
  ~NoService() { fs::remove_all(empty); }
};

TEST(ResultsTable, RowsOfNewFilesArriveInOneInsertPerBatchWithRawValues) {
  Application();
  auto manager = NSPreViewFileListManager::Create();
  manager->setNewFileBatchInterval(200);
  NSFileListPreView pane(manager);
  NSResultTrees trees;
  trees.File(MakeFile("first.txt", 1000000), "/");
  manager->SetSelectTypeNode(trees.TypeList().at(0));
  pane.RefreshData();
  ASSERT_EQ(pane.model()->rowCount(), 1);
  std::vector<std::pair<int, int>> inserted;
  QObject::connect(pane.model(), &QAbstractItemModel::rowsInserted,
                   [&inserted](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
  for (uint64_t size : {9u, 10u, 2000u}) trees.File(MakeFile("n" + std::to_string(size) + ".txt", size), "/");
  ASSERT_TRUE(SpinUntil([&] { return !inserted.empty(); }, std::chrono::seconds(5)));
  SpinFor(std::chrono::milliseconds(300));
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0], (std::pair<int, int>{1, 3}));
  EXPECT_EQ(pane.model()->rowCount(), 4);

  // Sizes sort as numbers through the raw-value role, not as their texts.
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(pane.model());
  proxy.setSortRole(NSFileListModel::RawValueRole);
  proxy.sort(NSFileListModel::FileSize);
  std::vector<qulonglong> sizes;
  for (int row = 0; row < proxy.rowCount(); ++row)
    sizes.push_back(proxy.index(row, NSFileListModel::FileSize).data(NSFileListModel::RawValueRole).toULongLong());
  EXPECT_EQ(sizes, (std::vector<qulonglong>{9, 10, 2000, 1000000}));
  EXPECT_EQ(pane.model()->index(0, NSFileListModel::FileSize).data().toString(), "1000.00KB");

  // A check in the table changes the selection and the header box.
  pane.model()->setData(pane.model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(manager->SelectFileSize(), 9);
  EXPECT_EQ(pane.model()->headerData(0, Qt::Horizontal, Qt::CheckStateRole).value<Qt::CheckState>(),
            Qt::PartiallyChecked);
}

class RealServicePage : public testing::Test {
 protected:
  void SetUp() override {
    Application();
    image = UnpackFixtureImage("fat32");
    ASSERT_FALSE(image.empty());
    UseBuiltService(fs::path(image).parent_path());
    manager = NSPreViewFileListManager::Create();
    manager->setNewFileBatchInterval(300);
    page = std::make_unique<NSScanFileView>(nullptr, manager);
    page->resize(1100, 700);
    page->show();
    page->setPathDiskLookup([](const QString&) { return TargetVolume(1ull << 40); });
    page->handlerScanEnd = [this] {
      ++scanEnds;
      // What the type tree's root says when the end is reported.
      QTreeWidget* types = page->TreePane()->tree(NSResultTreePane::ByType);
      rootTitleAtEnd = types->topLevelItemCount() > 0 ? types->topLevelItem(0)->text(0) : QString();
    };
    page->handlerSelectFileNum = [this](uint64_t count, uint64_t bytes) {
      selectedCount = count;
      selectedBytes = bytes;
    };
  }
  void TearDown() override {
    page.reset();
    ForgetBuiltService();
  }

  NSDiskModelPtr ScannedDisk() const {
    diskarbitration::DADescription description;
    description[diskarbitration::kDAMediaBSDName] = fs::path(image).filename().string();
    description[diskarbitration::kDAVolumeKind] = std::string("msdos");
    description[diskarbitration::kDAVolumeType] = std::string("MS-DOS (FAT32)");
    description[diskarbitration::kDAMediaSize] = static_cast<int64_t>(fs::file_size(image));
    return NSDiskModel::Create(description);
  }

  void ScanToTheEnd() {
    auto groups = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"});
    page->DeleteScanFile(ScannedDisk(), groups);
    ASSERT_TRUE(SpinUntil([&] { return scanEnds > 0; }, std::chrono::seconds(60))) << "scan did not end";
    // The type tree shows its root; the table lists every found file.
    ASSERT_TRUE(SpinUntil(
        [&] {
          return page->FileListPreView()->model()->rowCount() ==
                 static_cast<int>(page->ScanDataManager()->AllFileNum());
        },
        std::chrono::seconds(10)));
  }

  // Checks every deleted file the scan found.
  NSFileList CheckDeletedFiles() {
    NSFileList deleted;
    for (const NSFileDataPtr& file : page->ScanDataManager()->AllScanFileList())
      if (file->DeletedFile() && file->DeletedFile()->DeleteMark) deleted.push_back(file);
    manager->AddSelectFileList(deleted);
    return deleted;
  }

  // Recovers the checked files into the folder in one layout; saved and failed counts.
  std::pair<int64_t, int64_t> Recover(const std::string& target, int64_t layout) {
    page->CheckRecoveryTarget(QString::fromStdString(target), layout);
    NSRecvoeryFileWindow* window = page->CurrentRecvoeryFileWindow();
    EXPECT_NE(window, nullptr);
    if (!window) return {-1, -1};
    std::optional<std::pair<int64_t, int64_t>> result;
    window->handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
    EXPECT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(120)));
    window->CloseEvent();
    SpinUntil([&] { return page->CurrentRecvoeryFileWindow() == nullptr; }, std::chrono::seconds(5));
    return result.value_or(std::pair<int64_t, int64_t>{-1, -1});
  }

  // The intact, unfragmented deleted files of the manifest with the found file standing for each.
  std::vector<std::pair<ManifestEntry, NSFileDataPtr>> Expected(const NSFileList& deleted) {
    std::vector<std::pair<ManifestEntry, NSFileDataPtr>> expected;
    for (const ManifestEntry& entry : ReadManifest("fat32")) {
      if (entry.state != ManifestState::Deleted || !entry.intact || entry.fragmented || entry.size == 0) continue;
      for (const NSFileDataPtr& file : deleted)
        if (file->FileSize() == entry.size &&
            ReportedNameMatches(file->FileName().value_or(""), fs::path(entry.path).filename().string(), true))
          expected.emplace_back(entry, file);
    }
    return expected;
  }

  TemporaryRuntime runtime;
  std::string image;
  std::shared_ptr<NSPreViewFileListManager> manager;
  std::unique_ptr<NSScanFileView> page;
  int scanEnds = 0;
  QString rootTitleAtEnd;
  uint64_t selectedCount = 0, selectedBytes = 0;
};

TEST_F(RealServicePage, ScanShowsItsProgressAndRecoversEveryDeletedFileByteForByte) {
  ScanToTheEnd();
  // The trees have every file when the end is reported, as many as were found.
  EXPECT_TRUE(rootTitleAtEnd.endsWith(QStringLiteral("(%1)").arg(page->ScanDataManager()->AllFileNum())))
      << rootTitleAtEnd.toStdString();
  EXPECT_EQ(page->fProgressMax(), 100);
  EXPECT_EQ(page->PrgressText()->text().toStdString(),
            ScanProgressText(TrText("ScanProgressText"), page->fProgress(), page->fProgressMax()));
  EXPECT_TRUE(page->ProgressView()->isHidden());
  EXPECT_FALSE(page->SwitchDepthBt()->isHidden());
  EXPECT_TRUE(page->PromptDiskInfo()->text().startsWith("[fat32.img]MSDOS"));

  NSFileList deleted = CheckDeletedFiles();
  ASSERT_FALSE(deleted.empty());
  ASSERT_TRUE(SpinUntil([&] { return selectedCount == deleted.size(); }, std::chrono::seconds(5)));
  uint64_t bytes = 0;
  for (const auto& file : deleted) bytes += file->FileSize();
  EXPECT_EQ(selectedBytes, bytes);

  const std::string target = MakeTemporaryFolder();
  auto [saved, failed] = Recover(target, ESaveTypePath);
  EXPECT_EQ(saved + failed, static_cast<int64_t>(deleted.size()));
  auto expected = Expected(deleted);
  ASSERT_GE(expected.size(), 5u);
  for (const auto& [entry, file] : expected) {
    // Folder paths as found, below the target.
    fs::path place = fs::path(target) / recovery_paths::RelativeFolder(file->FilePath().value_or("")) /
                     *recovery_paths::SafeFileName(*file->FileName());
    ASSERT_TRUE(fs::exists(place)) << place;
    EXPECT_EQ(Sha256OfFile(place), entry.sha256) << entry.path;
  }
  fs::remove_all(target);
}

// The page's switch starts a deep scan without an end byte: the scan runs to the disk's last byte,
// and the record written at its end names that byte as the range's end and as the place reached.
TEST_F(RealServicePage, DeepScanForTheWholeDiskRecordsTheDisksEndByte) {
  const std::string cache = MakeTemporaryFolder();
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const NSDiskModelPtr disk = ScannedDisk();
  const std::string size = std::to_string(fs::file_size(image));
  page->DeepScanDisk(disk, std::make_shared<std::vector<std::string>>(std::vector<std::string>{"IMAGE", "DOCUMENT"}), 0,
                     0);
  EXPECT_EQ(std::to_string(page->ScanDataManager()->EndPoint()), size);
  ASSERT_TRUE(SpinUntil([&] { return scanEnds > 0; }, std::chrono::seconds(240))) << "scan did not end";
  const std::optional<std::string> path =
      scan_record::AutomaticRecordPath(ScanRecordFolder(disk), disk->Name().toStdString());
  ASSERT_TRUE(path.has_value());
  std::optional<std::string> end, reached;
  ASSERT_TRUE(SpinUntil(
      [&] {
        ScanRecordHeader header;
        if (!ScanRecordReader(*path).ReadHeader(header, true) || !header.DiskInfo) return false;
        end = header.DiskInfo->EndScanPoint;
        reached = header.DiskInfo->ScanCurrentPost;
        return true;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(end, size);
  // The finished scan records its end, not the start of its last window: no "Continue?" for it.
  EXPECT_EQ(reached, size);
  page.reset();  // the last owner of the record waits for its writes before the folder goes
  ::unsetenv("XDG_CACHE_HOME");
  fs::remove_all(cache);
}

// Each new scan drops the page's client, whose completion may still be on its way; it must not end
// the new scan, also when the new client takes the freed one's address (as allocators like to do).
TEST_F(RealServicePage, ANewScanEndsOnlyWithItsOwnCompletion) {
  const std::string cache = MakeTemporaryFolder();  // the deep scans' records go there
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  ScanToTheEnd();
  int ends = 0;
  bool completeAtEveryEnd = true;
  page->handlerScanEnd = [&] {
    ++ends;
    completeAtEveryEnd = completeAtEveryEnd && page->ScanDataManager()->isComplete();
  };
  for (int round = 1; round <= 3; ++round) {
    page->DeepScanDisk(ScannedDisk(), std::make_shared<std::vector<std::string>>(std::vector<std::string>{"IMAGE"}), 0,
                       0);
    ASSERT_TRUE(SpinUntil([&] { return ends >= round; }, std::chrono::seconds(120))) << "round " << round;
    EXPECT_TRUE(completeAtEveryEnd) << "round " << round;
  }
  page.reset();  // the last owner of the record waits for its writes before the folder goes
  ::unsetenv("XDG_CACHE_HOME");
  fs::remove_all(cache);
}

// Resuming the disk's own saved deep scan: the loaded files are that record's entries already, so
// the record written when the (here empty) rest of the scan ends holds each of them once.
TEST(ScanRecordResume, TheDisksOwnRecordHoldsEachLoadedFileOnce) {
  Application();
  const std::string cache = MakeTemporaryFolder();
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("sdz7");
  description[diskarbitration::kDAVolumeKind] = std::string("msdos");
  description[diskarbitration::kDAMediaSize] = static_cast<int64_t>(4096);  // one read block covers it
  const NSDiskModelPtr disk = NSDiskModel::Create(description);
  const std::optional<std::string> path =
      scan_record::AutomaticRecordPath(ScanRecordFolder(disk), disk->Name().toStdString());
  ASSERT_TRUE(path.has_value());
  NSResultTrees trees;
  const NSFileList files{MakeFile("a.jpg", 100), MakeFile("b.jpg", 200), MakeFile("c.txt", 300)};
  {
    ScanRecordWriter writer(*path, scan_record::MakeDiskInfo(*disk, EScanModeDeep, {"IMAGE"}, 0, 0, 4096));
    for (const NSFileDataPtr& file : files) {
      writer.Append(*file);
      trees.File(file, "/");
    }
    ASSERT_TRUE(writer.Finish());
  }
  auto page = std::make_unique<NSScanFileView>(nullptr, NSPreViewFileListManager::Create());
  int scanEnds = 0;
  page->handlerScanEnd = [&scanEnds] { ++scanEnds; };
  page->InputScanFile(disk, std::make_shared<std::vector<std::string>>(std::vector<std::string>{"IMAGE"}), 0, 0, 4096,
                      files, trees.TypeList(), trees.PathList(), trees.TimeList(), EScanModeDeep, true);
  ASSERT_TRUE(SpinUntil([&] { return scanEnds > 0; }, std::chrono::seconds(10)));
  page.reset();  // the last owner of the record waits for its write
  std::vector<std::string> names;
  ASSERT_EQ(ScanRecordReader(*path).ReadEntries([&names](const scan_record::Entry& entry, double) {
    names.push_back(entry.Text(scan_record::EntryKey::FileName));
    return true;
  }),
            ScanRecordReader::Result::done);
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.txt"}));
  ::unsetenv("XDG_CACHE_HOME");
  fs::remove_all(cache);
}

// The grid asks the service for thumbnails of the found pictures and texts and shows them; the
// list, the grid and the filter window are left as pictures.
TEST_F(RealServicePage, GridShowsThumbnailsFromTheServiceAndLeavesScreenshots) {
  ScanToTheEnd();
  page->setPreViewMode(0);
  NSFileThumbPreView* grid = page->FileThumbPreView();
  ASSERT_EQ(grid->Count(), page->FileListPreView()->model()->rowCount());
  // Every tile in view is answered: texts show, and the fixture's pictures (headers over filler,
  // which decode to nothing) keep their type icon and are not asked for again.
  auto answered = [grid] {
    if (grid->QueueLength() > 0) return false;
    for (const auto& [index, tile] : grid->VisibleTiles())
      if (tile->isLoadThumb()) return false;
    return true;
  };
  ASSERT_TRUE(SpinUntil(answered, std::chrono::seconds(60)));
  int texts = 0;
  for (const auto& [index, tile] : grid->VisibleTiles()) {
    const std::string name = tile->FileData()->FileName().value_or("");
    if (name.ends_with(".txt") && tile->isShowingText()) ++texts;
    if (name.ends_with(".jpg")) {
      EXPECT_TRUE(tile->FileData()->isDamaged()) << name;
    }
  }
  EXPECT_GT(texts, 5);
  page->grab().save(ScreenshotFolder() + "/mirendale-results-grid.png");
  page->setPreViewMode(1);
  QApplication::processEvents();
  page->grab().save(ScreenshotFolder() + "/mirendale-results-list.png");
  page->FilterBtEvent();
  NSFilterWindow& filter = NSFilterWindow::shareInstance();
  QApplication::processEvents();
  filter.window()->grab().save(ScreenshotFolder() + "/mirendale-filter-window.png");
  filter.window()->close();
}

TEST_F(RealServicePage, OneFolderAndTypeFolderLayoutsWithFreeNamesForClashes) {
  ScanToTheEnd();
  NSFileList deleted = CheckDeletedFiles();
  auto expected = Expected(deleted);
  ASSERT_FALSE(expected.empty());

  const std::string flat = MakeTemporaryFolder();
  const std::string taken = *recovery_paths::SafeFileName(*expected[0].second->FileName());
  std::ofstream(flat + "/" + taken) << "already here";
  auto [saved, failed] = Recover(flat, ESaveTypeFolder);
  EXPECT_EQ(saved + failed, static_cast<int64_t>(deleted.size()));
  std::map<std::string, std::string> flatFiles;
  for (const auto& entry : fs::directory_iterator(flat)) {
    ASSERT_TRUE(entry.is_regular_file()) << entry.path();
    flatFiles[entry.path().filename().string()] = Sha256OfFile(entry.path());
  }
  EXPECT_EQ(flatFiles.size(), static_cast<size_t>(saved) + 1);
  std::ifstream kept(flat + "/" + taken);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "already here");
  auto [base, extension] = recovery_paths::SplitName(taken);
  const std::string freeName = base + "(1)" + (extension.empty() ? "" : "." + extension);
  ASSERT_TRUE(flatFiles.count(freeName)) << freeName;
  EXPECT_EQ(flatFiles[freeName], expected[0].first.sha256);

  const std::string byType = MakeTemporaryFolder();
  std::tie(saved, failed) = Recover(byType, ESaveTypeKind);
  EXPECT_EQ(saved + failed, static_cast<int64_t>(deleted.size()));
  for (const auto& [entry, file] : expected) {
    const std::string name = *file->FileName();
    std::string folderExtension = recovery_paths::SplitName(name).second;
    if (folderExtension.empty()) folderExtension = "unknown";
    fs::path place = fs::path(byType) / TrText(MyExtensions::VerifyFileType(name).c_str()) / folderExtension / name;
    ASSERT_TRUE(fs::exists(place)) << place;
    EXPECT_EQ(Sha256OfFile(place), entry.sha256);
  }
  fs::remove_all(flat);
  fs::remove_all(byType);
}

// A double click in the table opens the window the kind calls for and the service answers it (the
// fixture's pictures are noise behind a real header, so the picture window ends without one); the
// general viewer shows a copy in the desktop user's cache, and the file recovered from a preview is
// the found file byte for byte.
TEST_F(RealServicePage, DoubleClickedFilesOpenTheirPreviewsAndOneIsRecoveredFromIt) {
  InstallQtPreviewImageCodec();
  const std::string cache = MakeTemporaryFolder();
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  ScanToTheEnd();
  std::map<std::string, std::string> sha256;
  for (const ManifestEntry& entry : ReadManifest("fat32"))
    sha256[fs::path(entry.path).filename().string()] = entry.sha256;

  // Deleted files may come back with the first letter of their name lost.
  const auto doubleClick = [&](const std::string& name) -> NSFileDataPtr {
    NSFileListPreView* list = page->FileListPreView();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      NSFileDataPtr file = list->model()->FileAt(row);
      if (!ReportedNameMatches(file->FileName().value_or(""), name, true)) continue;
      emit list->tableView()->doubleClicked(list->model()->index(row, NSFileListModel::FileName));
      return file;
    }
    return nullptr;
  };
  const struct {
    const char* name;
    const char* window;
  } cases[] = {
      {"sketch.png", "NSPreViewImage"}, {"plan-2019.txt", "NSPreViewDocument"}, {"old-budget.xlsx", "NSPreViewWindow"}};
  NSFileDataPtr shown;
  for (const auto& c : cases) {
    ASSERT_TRUE(shown = doubleClick(c.name)) << c.name;
    NSPreViewObject* window = page->PreviewWindows().OpenPreview();
    ASSERT_NE(window, nullptr) << c.name;
    EXPECT_STREQ(window->metaObject()->className(), c.window);
    ASSERT_TRUE(SpinUntil([&] { return window->LoadingText()->text() != Tr("Loading"); }, std::chrono::seconds(20)))
        << c.name;
  }
  auto* viewer = qobject_cast<NSPreViewWindow*>(page->PreviewWindows().OpenPreview());
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(viewer->CachedCopy());
  const std::string copy = viewer->CachedCopy()->Path();
  EXPECT_EQ(copy.rfind(cache, 0), 0u) << copy;
  EXPECT_EQ(Sha256OfFile(copy), sha256["old-budget.xlsx"]);

  const std::string target = MakeTemporaryFolder();
  QString message;
  viewer->handlerChooseFolder = [&](QWidget*) { return QString::fromStdString(target); };
  viewer->handlerShowMessage = [&](const QString& text) { message = text; };
  // No volume is listed in the test: the question about an unknown volume is answered "go on".
  viewer->handlerAsk = [](const QString&, const QStringList&) { return kAlertFirstButtonReturn + 1; };
  viewer->SaveBt()->click();
  ASSERT_TRUE(SpinUntil([&] { return !message.isEmpty(); }, std::chrono::seconds(20)));
  const std::string saved = target + "/" + *recovery_paths::SafeFileName(shown->FileName().value_or(""));
  EXPECT_EQ(Shown(message), TrFormat("SavePathTitle", {saved}));
  EXPECT_EQ(Sha256OfFile(saved), sha256["old-budget.xlsx"]);

  page->PreviewWindows().ClosePreView();
  EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));
  ::unsetenv("XDG_CACHE_HOME");
  fs::remove_all(target);
  fs::remove_all(cache);
}

QMessageBox* OpenAlert() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

// A deleted-file or formatted scan whose service never starts says so in the interface's words,
// and its progress line stays to say the scan did not finish.
TEST_F(RealServicePage, AScanWhoseServiceNeverStartsEndsWithItsFailure) {
  const std::string empty = MakeTemporaryFolder();
  UseBuiltService(fs::path(image).parent_path(), empty);  // no service executable there
  for (const bool formatted : {false, true}) {
    SCOPED_TRACE(formatted ? "formatted" : "deleted");
    page->ClearData();
    scanEnds = 0;
    auto groups = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"IMAGE"});
    if (formatted)
      page->FormattedScanDisk(ScannedDisk(), groups);
    else
      page->DeleteScanFile(ScannedDisk(), groups);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (box = OpenAlert()) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(box->informativeText(), Tr("ScanServiceLost"));
    EXPECT_NE(Tr("ScanServiceLost"), "ScanServiceLost");
    box->done(0);
    SpinUntil([] { return OpenAlert() == nullptr; }, std::chrono::seconds(5));
    EXPECT_EQ(scanEnds, 1);
    EXPECT_TRUE(page->PrgressText()->isVisible());
    EXPECT_EQ(page->PrgressText()->text(), Tr("ScanNotFinished"));
    // The scan has ended: nothing is offered to pause or stop it.
    EXPECT_FALSE(page->PauseScanBt()->isVisible());
    EXPECT_FALSE(page->StopScanBt()->isVisible());
  }
  fs::remove_all(empty);
}

TEST_F(RealServicePage, TargetsOnTheScannedVolumeOrWithoutRoomAreRefused) {
  const std::string mount = MakeTemporaryFolder();
  NSDiskModelPtr scanned = ScannedDisk();
  scanned->setDAVolumePath(QString::fromStdString(mount));
  page->SetScanDiskInfo(scanned);
  manager->AddSelectFileList({MakeFile("a.txt", 5000)});
  fs::create_directories(mount + "/sub");

  page->CheckRecoveryTarget(QString::fromStdString(mount + "/sub"), ESaveTypeFolder);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return (box = OpenAlert()) != nullptr; }, std::chrono::seconds(5)));
  EXPECT_EQ(box->informativeText(), Tr("RecoverToScannedDisk"));
  EXPECT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(page->CurrentRecvoeryFileWindow(), nullptr);
  box->done(0);
  SpinUntil([] { return OpenAlert() == nullptr; }, std::chrono::seconds(5));
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits("QFileDialog")) widget->close();

  page->setPathDiskLookup([](const QString&) { return TargetVolume(1 << 30); });
  page->setFreeBytesLookup([](const QString&) { return std::optional<quint64>(4999); });
  const std::string elsewhere = MakeTemporaryFolder();
  page->CheckRecoveryTarget(QString::fromStdString(elsewhere), ESaveTypeFolder);
  ASSERT_TRUE(SpinUntil([&] { return (box = OpenAlert()) != nullptr; }, std::chrono::seconds(5)));
  EXPECT_EQ(box->informativeText(), Tr("恢复的磁盘空间不足，请选择足够空间进行恢复"));
  EXPECT_EQ(box->buttons().size(), 2);
  EXPECT_EQ(page->CurrentRecvoeryFileWindow(), nullptr);
  box->done(0);
  fs::remove_all(mount);
  fs::remove_all(elsewhere);
}

// The automatic record of a deep scan of a mounted volume that holds the user's cache folder goes
// where the preview copies go then, into the runtime folder; nothing lands on the scanned volume.
TEST_F(RealServicePage, TheAutomaticScanRecordStaysOffTheScannedVolume) {
  const std::string mount = MakeTemporaryFolder();
  const std::string runtime = MakeTemporaryFolder();
  ScopedEnvironment environment;  // the program's own runtime folder comes back after it
  environment.set("XDG_CACHE_HOME", mount + "/cache");
  environment.set("XDG_RUNTIME_DIR", runtime);
  NSDiskModelPtr disk = ScannedDisk();
  disk->setDAVolumePath(QString::fromStdString(mount));
  page->DeepScanDisk(disk, std::make_shared<std::vector<std::string>>(std::vector<std::string>{"IMAGE"}), 0, 1 << 20);
  ASSERT_TRUE(SpinUntil([&] { return scanEnds > 0; }, std::chrono::seconds(120))) << "scan did not end";
  const std::optional<std::string> path =
      scan_record::AutomaticRecordPath(ScanRecordFolder(disk), disk->Name().toStdString());
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->rfind(runtime + "/Mirendale/", 0), 0u) << *path;
  ASSERT_TRUE(SpinUntil(
      [&] {
        ScanRecordHeader header;
        return ScanRecordReader(*path).ReadHeader(header, true) && header.DiskInfo.has_value();
      },
      std::chrono::seconds(30)));
  page.reset();  // the last owner of the record waits for its writes
  EXPECT_TRUE(fs::is_empty(mount));
  fs::remove_all(mount);
  fs::remove_all(runtime);
}

// A run stopped, or whose service hangs, ends as a finished one: the end says how many of all were
// saved, which are the files in the target, offers Open when some were, and takes away the folders
// it made for nothing. Its service writes nothing after: a hung one, or one still writing when the
// stop's grace is over, is ended. The cases: Stop on a live service; a service that hangs, given up
// at the answer limit; a service that hangs, then Stop.
TEST_F(RealServicePage, AStoppedOrHungRunSaysWhatWasSavedAndNothingIsWrittenAfter) {
  ScanToTheEnd();
  // The found files many times over (each copy under a free name of its own): a run that saves
  // thousands of small files a second is still under way when it is stopped.
  const NSFileList found = page->ScanDataManager()->AllScanFileList();
  ASSERT_GE(found.size(), 10u);
  NSFileList all;
  for (int copy = 0; copy < 100; ++copy) all.insert(all.end(), found.begin(), found.end());
  const int64_t count = static_cast<int64_t>(all.size());
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  enum class Way { stop, hang, hangThenStop };
  for (const Way way : {Way::stop, Way::hang, Way::hangThenStop}) {
    SCOPED_TRACE(static_cast<int>(way));
    const std::string target = MakeTemporaryFolder();
    NSRecvoeryFileWindow window;
    window.serviceAnswerLimit = way == Way::hang ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(60000);
    std::optional<std::pair<int64_t, int64_t>> result;
    window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
    window.RecoveryFile(all, QString::fromStdString(target), ScannedDisk(), ESaveTypePath);
    ASSERT_TRUE(SpinUntil([&] { return window.lSaveSuccessfulFileNum() >= 2 || result; }, std::chrono::seconds(60)));
    ASSERT_FALSE(result.has_value()) << "the run ended before it could be stopped";
    const std::vector<pid_t> running = ServiceProcessesOf(service, runtime.path());
    ASSERT_EQ(running.size(), 1u);
    if (way != Way::stop) ::kill(running[0], SIGSTOP);
    // The answers the service sent before it hung are taken in first, and the run sends further
    // saves for them, which the hung service owes: a stop that found every save answered would
    // have no hang to end.
    if (way == Way::hangThenStop) SpinFor(std::chrono::milliseconds(500));
    const auto stoppedAt = std::chrono::steady_clock::now();
    if (way != Way::hang) window.StopRecoveryBtEvent();
    ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    if (way == Way::hangThenStop) {
      EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt,
                NSRecvoeryFileWindow::kStopGrace + std::chrono::seconds(5));
    }
    if (way != Way::stop) {
      EXPECT_TRUE(
          SpinUntil([&] { return ServiceProcessesOf(service, runtime.path()) != running; }, std::chrono::seconds(10)));
    }
    SpinFor(std::chrono::milliseconds(300));
    int64_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
      if (entry.is_regular_file()) ++files;
      if (entry.is_directory()) {
        EXPECT_FALSE(fs::is_empty(entry.path())) << entry.path();
      }
    }
    const auto [saved, failed] = *result;
    EXPECT_EQ(files, saved);
    EXPECT_LT(saved, count);
    const std::string& folder = target;
    ASSERT_NE(window.EndAlert(), nullptr);
    const QString shown = Shown(window.EndAlert()->informativeText());
    if (way == Way::hang) {
      EXPECT_EQ(failed, count - saved);
      // The reason the run ended early is the one given, whatever failed before.
      EXPECT_EQ(shown.toStdString(), (TrFormat("RecoverSomeSaved", {saved, count, folder}) + " " +
                                      TrFormat("RecoverSomeFailed", {failed}) + " " + Tr("RecoverWhyServiceLost"))
                                         .toStdString());
    } else {
      // The stop is told, the files that could not be read before it after the count, and the
      // files it left last.
      const QString said = TrFormat("RecoverSavedBeforeStop", {saved, count, folder});
      if (failed == 0) {
        EXPECT_EQ(shown.toStdString(),
                  (said + " " + TrFormat("RecoverLeftUnrecovered", {count - saved})).toStdString());
      } else {
        EXPECT_TRUE(shown.startsWith(said + " " + TrFormat("RecoverSomeFailed", {failed}))) << shown.toStdString();
      }
    }
    EXPECT_EQ(window.EndAlert()->buttons().size(), saved > 0 ? 2 : 1);
    window.CloseEvent();
    fs::remove_all(target);
  }
}

// A target folder typed in the chooser is made for the run: a run that saved nothing into it (the
// service could read none of its files) takes it away again, with its parents it made, in every
// layout.
TEST_F(RealServicePage, ATargetFolderTheRunMadeAndLeftEmptyGoes) {
  ScanToTheEnd();
  NSFileList unreadable;
  for (const char* name : {"a.jpg", "b.doc"}) {
    auto record = std::make_shared<NSDeepScanFileModel>();
    record->VolumeName = "gone.img";
    record->FileSize = 4096;
    record->ReadBlockSize = 4096;
    record->ScanBlockSize = 512;
    NSFileDataPtr file = NSFileData::CreateDeep(record, "/x");
    file->setFileName(name);
    unreadable.push_back(file);
  }
  manager->AddSelectFileList(unreadable);
  const std::string parent = MakeTemporaryFolder();
  for (const int64_t layout : {ESaveTypePath, ESaveTypeKind, ESaveTypeFolder}) {
    SCOPED_TRACE(layout);
    const auto [saved, failed] = Recover(parent + "/st1/day", layout);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(fs::is_directory(parent));
    EXPECT_TRUE(fs::is_empty(parent));
  }
  fs::remove_all(parent);
}

// Without a reachable service every save ends as a failure and the run goes on to its end,
// which says how many files failed.
TEST(RecoveryWindow, ASaveWithoutTheServiceFailsAndTheRunGoesOn) {
  Application();
  const NoService noService;
  const std::string target = MakeTemporaryFolder();
  NSRecvoeryFileWindow window;
  std::optional<std::pair<int64_t, int64_t>> result;
  window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
  window.RecoveryFile({MakeFile("a.txt", 10), MakeFile("b.txt", 10), MakeFile("..", 1)}, QString::fromStdString(target),
                      TargetVolume(1), ESaveTypeFolder);
  ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
  EXPECT_EQ(result->first, 0);
  EXPECT_EQ(result->second, 3);
  ASSERT_NE(window.EndAlert(), nullptr);
  EXPECT_EQ(window.EndAlert()->informativeText(),
            TrFormat("RecoverNoneSaved", {int64_t{3}}) + " " + Tr("RecoverWhyServiceLost"));
  window.CloseEvent();
  fs::remove_all(target);
}

// As root acting for a user, a link the user put inside the target to a folder closed to them
// refuses the files that go into it: the end names that folder, not the target, which still takes
// files, and nothing is written through the link.
TEST(RecoveryWindow, AFolderInsideTheTargetThatRefusesTheUserIsNamedAsTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  Application();
  constexpr uid_t kUser = 4100096;
  const ActingForUser forUser(kUser);
  const NoService noService;
  const std::string scratch = MakeTemporaryFolder();
  ::chmod(scratch.c_str(), 0755);
  const std::string target = scratch + "/target", closed = scratch + "/closed";
  fs::create_directory(target);
  ::chown(target.c_str(), kUser, kUser);
  fs::create_directory(closed);
  ::chmod(closed.c_str(), 0700);
  // The files' found folder is "/x".
  fs::create_directory_symlink(closed, target + "/x");
  NSRecvoeryFileWindow window;
  std::optional<std::pair<int64_t, int64_t>> result;
  window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
  window.RecoveryFile({MakeFile("a.txt", 10), MakeFile("b.txt", 10)}, QString::fromStdString(target), TargetVolume(1),
                      ESaveTypePath);
  ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
  EXPECT_EQ(*result, (std::pair<int64_t, int64_t>{0, 2}));
  ASSERT_NE(window.EndAlert(), nullptr);
  EXPECT_EQ(
      Shown(window.EndAlert()->informativeText()).toStdString(),
      (TrFormat("RecoverNoneSaved", {int64_t{2}}) + " " + TrFormat("RecoverWhyFolderNotPermitted", {std::string("x")}))
          .toStdString());
  EXPECT_TRUE(fs::is_empty(closed));
  window.CloseEvent();
  fs::remove_all(scratch);
}

// Counts the times the window it watches is raised.
struct RaiseCounter : QObject {
  int* count;
  explicit RaiseCounter(int* counted) : count(counted) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ZOrderChange) ++*count;
    return false;
  }
};

// The main window takes clicks while a recovery runs; each brings the recovery window back above
// it, so its progress and Stop button are never left behind. A closed window is not brought back.
TEST(RecoveryWindow, StaysAboveTheMainWindowAfterAClickOnIt) {
  Application();
  QWidget main;
  main.resize(800, 600);
  auto* button = new QPushButton("Pause", &main);
  main.show();
  auto* window = new NSRecvoeryFileWindow(&main);
  int raised = 0;
  RaiseCounter counter(&raised);
  window->installEventFilter(&counter);
  window->Show(&main);
  ASSERT_TRUE(window->isVisible());
  for (const bool closed : {false, true}) {
    if (closed) window->CloseEvent();
    raised = 0;
    main.raise();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    SpinFor(std::chrono::milliseconds(100));
    if (closed)
      EXPECT_EQ(raised, 0);
    else
      EXPECT_GE(raised, 1);
  }
  delete window;
}

// The end message of a recovery stays in front of the results window it belongs to: the recovery
// window is kept above the results window as a dialog of it (a window manager keeps a plain window
// behind the one clicked), the end message is the recovery window's own, and the results window,
// which the message blocks and which takes no click then, brings the message back in front and
// active when it is activated (a click on it, or the window manager raising it).
TEST(RecoveryWindow, TheEndMessageComesBackInFrontWhenTheBlockedResultsWindowIsActivated) {
  Application();
  TemporaryRuntime runtime;
  const std::string empty = MakeTemporaryFolder();
  ScopedEnvironment environment;
  environment.set("MIRENDALE_LIBEXEC_DIR", empty);  // no service: the run ends at once
  const std::string target = MakeTemporaryFolder();
  auto manager = NSPreViewFileListManager::Create();
  NSScanFileView page(nullptr, manager);
  page.resize(1000, 700);
  page.show();
  NSRecvoeryFileWindow* recovery = page.RecvoeryFileWindow();
  bool ended = false;
  recovery->handlerFinished = [&ended](int64_t, int64_t) { ended = true; };
  recovery->RecoveryFile({MakeFile("a.txt", 10)}, QString::fromStdString(target), TargetVolume(1), ESaveTypeFolder);
  recovery->Show(&page);
  ASSERT_TRUE(SpinUntil([&] { return ended && recovery->EndAlert() && recovery->EndAlert()->isVisible(); },
                        std::chrono::seconds(60)));
  QMessageBox* end = recovery->EndAlert();
  EXPECT_EQ(end->parentWidget(), recovery);
  EXPECT_EQ(recovery->windowType(), Qt::Dialog);
  ASSERT_NE(recovery->windowHandle(), nullptr);
  EXPECT_EQ(recovery->windowHandle()->transientParent(), page.windowHandle());
  EXPECT_EQ(BlockingQuestion(page.windowHandle()), end->windowHandle());
  int raised = 0;
  RaiseCounter counter(&raised);
  end->installEventFilter(&counter);
  for (int turn = 0; turn < 2; ++turn) {
    raised = 0;
    page.raise();
    page.windowHandle()->requestActivate();
    EXPECT_TRUE(SpinUntil([&] { return raised >= 1 && QGuiApplication::focusWindow() == end->windowHandle(); }))
        << "turn " << turn << ": raised " << raised;
  }
  end->removeEventFilter(&counter);
  end->done(0);
  ASSERT_TRUE(SpinUntil([&] { return page.CurrentRecvoeryFileWindow() == nullptr; }));
  fs::remove_all(empty);
  fs::remove_all(target);
}

// A run that saved nothing offers no folder to open, and takes away the folders it made for the
// files it could not save, in both layouts that make folders; the target folder itself stays.
TEST(RecoveryWindow, ARunThatSavedNothingOffersNoOpenAndLeavesNoFolderItMade) {
  Application();
  TemporaryRuntime runtime;
  const std::string empty = MakeTemporaryFolder();
  ScopedEnvironment environment;
  environment.set("MIRENDALE_LIBEXEC_DIR", empty);
  auto found = [](const std::string& name, const std::string& folder) {
    auto record = std::make_shared<NSDeletedFileModel>();
    record->FileName = name;
    record->Path = folder;
    record->FileSize = 10;
    return NSFileData::CreateDelete(record);
  };
  for (const int64_t layout : {ESaveTypePath, ESaveTypeKind}) {
    const std::string target = MakeTemporaryFolder();
    NSRecvoeryFileWindow window;
    std::optional<std::pair<int64_t, int64_t>> result;
    window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
    window.RecoveryFile({found("a.txt", "BIGVOL/Documents/"), found("b.jpg", "BIGVOL/Pictures/2024/")},
                        QString::fromStdString(target), TargetVolume(1), layout);
    ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(60))) << layout;
    EXPECT_EQ(result->first, 0);
    ASSERT_NE(window.EndAlert(), nullptr);
    EXPECT_EQ(window.EndAlert()->buttons().size(), 1) << layout;
    EXPECT_EQ(window.EndAlert()->buttons().front()->text(), Tr("关闭"));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_empty(target)) << layout;
    window.CloseEvent();
    fs::remove_all(target);
  }
  fs::remove_all(empty);
}

// Found files whose names differ only in case, meeting in one target folder (all in one folder,
// and by type), through the real service onto targets that tell case apart and targets that do
// not: every file is saved whole, none fails, and where two names meet on a FAT or exFAT target
// the second gets "(1)".
TEST(RecoveryWindow, NamesThatDifferOnlyInCaseAreAllSavedOnEveryTargetFileSystem) {
  Application();
  TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  fs::create_directories(devices);
  constexpr int kPairs = 10;
  constexpr uint64_t kFileBytes = 96 * 1024;
  std::vector<std::string> contents;
  {
    std::ofstream image(devices + "/case.img", std::ios::binary);
    for (int file = 0; file < 2 * kPairs; ++file) {
      std::string bytes(kFileBytes, '\0');
      for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(file) * 131) & 0xFF);
      image << bytes;
      contents.push_back(bytes);
    }
  }
  UseBuiltService(devices);
  // fCase0000.bin, fcase0000.bin, fCase0001.bin, ...: each pair meets in one folder.
  std::vector<std::string> names;
  NSFileList files;
  for (int file = 0; file < 2 * kPairs; ++file) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%04d.bin", file % 2 == 0 ? "fCase" : "fcase", file / 2);
    names.push_back(name);
    files.push_back(DeepScanFile("case.img", static_cast<uint64_t>(file) * kFileBytes, kFileBytes, name));
  }
  enum class Target { tmpfs, fat, exfat };
  const struct {
    const char* what;
    Target target;
    bool caseBlind;
  } targets[] = {{"tmpfs", Target::tmpfs, false}, {"FAT", Target::fat, true}, {"exFAT", Target::exfat, true}};
  for (const auto& t : targets) {
    for (const int64_t layout : {ESaveTypeFolder, ESaveTypeKind}) {
      SCOPED_TRACE(std::string(t.what) + " layout " + std::to_string(layout));
      std::unique_ptr<ScopedTmpfs> tmpfs;
      std::unique_ptr<MountedVolume> volume;
      std::string mounted;
      if (t.target == Target::tmpfs) {
        tmpfs = std::make_unique<ScopedTmpfs>(64ull << 20);
        if (!tmpfs->Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
        mounted = tmpfs->Path();
      } else {
        volume = std::make_unique<MountedVolume>(
            t.target == Target::fat ? MountedVolume::Kind::Fusefat : MountedVolume::Kind::ExfatFuse, 64);
        if (!volume->Skip().empty()) GTEST_SKIP() << volume->Skip();
        mounted = volume->Path();
      }
      const std::string target = mounted + "/restore";
      fs::create_directory(target);
      NSRecvoeryFileWindow window;
      std::optional<std::pair<int64_t, int64_t>> result;
      window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
      window.RecoveryFile(files, QString::fromStdString(target), TargetVolume(1ull << 40), layout);
      ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(120)));
      EXPECT_EQ(result->first, 2 * kPairs);
      EXPECT_EQ(result->second, 0);
      window.CloseEvent();
      // Each file on disk is one found file, whole, under its name or that name with "(1)".
      std::set<int> seen;
      int counted = 0;
      for (const auto& entry : fs::recursive_directory_iterator(target)) {
        if (!entry.is_regular_file()) continue;
        ++counted;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto at = std::find(contents.begin(), contents.end(), bytes);
        ASSERT_NE(at, contents.end()) << entry.path();
        const int file = static_cast<int>(at - contents.begin());
        seen.insert(file);
        std::string name = names[static_cast<size_t>(file)];
        const std::string numbered = name.substr(0, name.size() - 4) + "(1).bin";
        const std::string onDisk = entry.path().filename().string();
        // The first of a pair is sent first and keeps its name.
        if (t.caseBlind)
          EXPECT_EQ(onDisk, file % 2 == 0 ? name : numbered);
        else
          EXPECT_TRUE(onDisk == name || (file % 2 == 1 && onDisk == numbered)) << onDisk;
      }
      EXPECT_EQ(counted, 2 * kPairs);
      EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kPairs));
    }
  }
  ForgetBuiltService();
}

// Onto a fusefat target, which refuses names with non-ASCII letters (EPERM in a writable folder),
// through the real service: the ASCII names are saved, the others fail, and the end names the
// first refused name as the reason rather than calling the folder read-only; with the found folders
// kept, a folder name refused is named the same way (and its files are not sent to the service), as
// is a folder path longer than the target takes, at once whatever its depth.
TEST(RecoveryWindow, ANameTheTargetRefusesIsNamedAsTheReason) {
  Application();
  TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  fs::create_directories(devices);
  struct Found {
    std::string name;
    std::string folder;
  };
  const struct {
    const char* label;
    int64_t layout;
    std::vector<Found> files;
    QString reason;
  } cases[] = {
      {"file names",
       ESaveTypeFolder,
       {{"plain0.bin", "/x"}, {"café.bin", "/x"}, {"plain1.bin", "/x"}, {"日本.bin", "/x"}},
       TrFormat("RecoverWhyNameRefused", {std::string("café.bin")})},
      {"folder names",
       ESaveTypePath,
       {{"plain0.bin", "/docs"}, {"a.bin", "/音楽"}, {"plain1.bin", "/docs"}, {"b.bin", "/資料/sub"}},
       TrFormat("RecoverWhyFolderNameRefused", {std::string("音楽")})},
      // A hostile record's million folders, and a few thousand: more than any path there holds.
      {"folder paths",
       ESaveTypePath,
       {{"plain0.bin", "/docs"},
        {"deep.bin", DeepFolderPath(1000000)},
        {"plain1.bin", "/docs"},
        {"deeper.bin", DeepFolderPath(3000)}},
       TrFormat("RecoverWhyPathTooLong", {std::string("deep.bin")})},
  };
  constexpr uint64_t kFileBytes = 8 * 1024;
  {
    std::ofstream image(devices + "/names.img", std::ios::binary);
    image << std::string(4 * kFileBytes, 'x');
  }
  MountedVolume volume(MountedVolume::Kind::Fusefat);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  UseBuiltService(devices);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NSFileList files;
    for (size_t file = 0; file < c.files.size(); ++file) {
      const auto record = DeepScanRange("names.img", file * kFileBytes, kFileBytes, kFileBytes);
      NSFileDataPtr found = NSFileData::CreateDeep(record, c.files[file].folder);
      found->setFileName(c.files[file].name);
      files.push_back(found);
    }
    const std::string target = volume.Path() + "/" + std::to_string(&c - cases);
    ASSERT_TRUE(fs::create_directory(target));
    NSRecvoeryFileWindow window;
    std::optional<std::pair<int64_t, int64_t>> result;
    window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
    window.RecoveryFile(files, QString::fromStdString(target), TargetVolume(1ull << 40), c.layout);
    ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(120)));
    EXPECT_EQ(*result, (std::pair<int64_t, int64_t>{2, 2}));
    ASSERT_NE(window.EndAlert(), nullptr);
    EXPECT_EQ(Shown(window.EndAlert()->informativeText()).toStdString(),
              (TrFormat("RecoverSomeSaved", {int64_t{2}, int64_t{4}, target}) + " " +
               TrFormat("RecoverSomeFailed", {int64_t{2}}) + " " + c.reason)
                  .toStdString());
    window.CloseEvent();
  }
  ForgetBuiltService();
}

// Files "f0.bin", "f1.bin", ... of `bytes` each, one after another on the test's held disk.
NSFileList FilesOfHeldDisk(int64_t count, uint64_t bytes) {
  NSFileList files;
  for (int64_t file = 0; file < count; ++file)
    files.push_back(
        DeepScanFile("disk.img", static_cast<uint64_t>(file) * bytes, bytes, "f" + std::to_string(file) + ".bin"));
  return files;
}

// Stop pressed 0.3 s after the service was killed while it waited on a disk that does not answer
// (it cannot end before that read does, so the stop's end of it fails): the files not saved are
// stopped, not failed, and the end says how many were saved and nothing of the service.
TEST(RecoveryWindow, AStopRightAfterTheServiceIsKilledCountsTheRestAsStopped) {
  Application();
  TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  // Set before the file system's threads start and undone once they are gone: they read it.
  const BuiltServiceInUse builtService(devices, service.parent_path().string());
  constexpr uint64_t kFileBytes = 1024 * 1024;
  constexpr int64_t kFiles = 40;
  constexpr int64_t kReadable = 4;  // the files before the hold
  HeldReadFs disk(
      devices, "disk.img", kFiles * kFileBytes, [](uint64_t, char* into, size_t size) { std::memset(into, 'r', size); },
      kReadable * kFileBytes);
  const ServicesEndedOnLeaving ended(service);
  if (!disk.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  const NSFileList files = FilesOfHeldDisk(kFiles, kFileBytes);
  const std::string target = MakeTemporaryFolder();
  NSRecvoeryFileWindow window;
  window.serviceAnswerLimit = std::chrono::milliseconds(60000);
  std::optional<std::pair<int64_t, int64_t>> result;
  window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
  window.RecoveryFile(files, QString::fromStdString(target), TargetVolume(1ull << 40), ESaveTypeFolder);
  ASSERT_TRUE(SpinUntil([&] { return disk.HeldReads() > 0 || result; }, std::chrono::seconds(60)));
  ASSERT_FALSE(result.has_value()) << "the run ended before its service waited on the disk";
  const std::vector<pid_t> running = ServiceProcessesOf(service, runtime.path());
  ASSERT_EQ(running.size(), 1u);
  ASSERT_EQ(::kill(running[0], SIGKILL), 0);
  SpinFor(std::chrono::milliseconds(300));
  window.StopRecoveryBtEvent();
  ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
  disk.Release();
  EXPECT_TRUE(SpinUntil([&] { return ServiceProcessesOf(service, runtime.path()).empty(); }, std::chrono::seconds(10)));
  int64_t saved = 0;
  for (const auto& entry : fs::directory_iterator(target)) saved += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(*result, (std::pair<int64_t, int64_t>{saved, 0}));
  EXPECT_EQ(saved, kReadable);
  ASSERT_NE(window.EndAlert(), nullptr);
  EXPECT_EQ(Shown(window.EndAlert()->informativeText()).toStdString(),
            (TrFormat("RecoverSavedBeforeStop", {saved, kFiles, target}) + " " +
             TrFormat("RecoverLeftUnrecovered", {kFiles - saved}))
                .toStdString());
  window.CloseEvent();
  fs::remove_all(target);
}

// As root acting for a user, an insisted end (two SIGTERMs: AbruptEndSteps) removes the part files
// of the saves in flight through the folder the run began in, with the user's rights. The user
// swapped the target meanwhile for a link to another user's private folder that holds files of
// those names: they survive, and those in the run's own folder, moved away, go.
TEST(RecoveryWindow, AnInsistedEndRemovesPartFilesOnlyWhereTheRunBegan) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  Application();
  constexpr uid_t kUser = 4100061, kOther = 4100062;
  constexpr int64_t kFiles = 6;
  constexpr uint64_t kFileBytes = 64 * 1024;
  // Before the disk's threads start and after they end: libfuse reads the environment as it
  // starts a thread, and a change of it meanwhile is a race.
  const ActingForUser forUser(kUser);
  TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  const BuiltServiceInUse builtService(devices, service.parent_path().string());
  // Every read is held: the saves stay in flight.
  HeldReadFs disk(
      devices, "disk.img", kFiles * kFileBytes, [](uint64_t, char* into, size_t size) { std::memset(into, 'r', size); },
      0);
  const ServicesEndedOnLeaving ended(service);
  if (!disk.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  const std::string scratch = MakeTemporaryFolder();
  ::chmod(scratch.c_str(), 0755);
  const std::string target = scratch + "/target", moved = scratch + "/moved", other = scratch + "/other";
  fs::create_directory(target);
  ::chown(target.c_str(), kUser, kUser);
  fs::create_directory(other);
  ::chown(other.c_str(), kOther, kOther);
  ::chmod(other.c_str(), 0700);
  const NSFileList files = FilesOfHeldDisk(kFiles, kFileBytes);
  std::vector<std::string> partNames;
  for (const NSFileDataPtr& found : files)
    partNames.push_back(fs::path(RecoveryPartPath(target + "/" + *found->FileName())).filename().string());
  {
    NSRecvoeryFileWindow window;
    window.serviceAnswerLimit = std::chrono::milliseconds(60000);
    window.RecoveryFile(files, QString::fromStdString(target), TargetVolume(1ull << 40), ESaveTypeFolder);
    ASSERT_TRUE(SpinUntil([&] { return disk.HeldReads() > 0; }, std::chrono::seconds(60)));
    ASSERT_EQ(::rename(target.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(other.c_str(), target.c_str()), 0);
    for (const std::string& name : partNames) {
      for (const auto& [folder, owner] : {std::pair{other, kOther}, std::pair{moved, kUser}}) {
        std::ofstream(folder + "/" + name) << "kept";
        ::chown((folder + "/" + name).c_str(), owner, owner);
      }
    }
    RunAbruptEndSteps();
    for (const std::string& name : partNames) {
      EXPECT_TRUE(fs::exists(other + "/" + name)) << "the other user's " << name << " was removed";
      EXPECT_FALSE(fs::exists(moved + "/" + name)) << "the run's own " << name << " is left";
    }
    disk.Release();
    window.CloseEvent();
    // The client's poll stops on the main queue, and its timer goes there: the client is let go.
    SpinFor(std::chrono::milliseconds(200));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  fs::remove_all(scratch);
}

// How a target folder stops being the folder a run began in.
enum class TargetChange { exchangedForALink, movedAway, replacedByALink, removed, madeInaccessible };

// As root acting for a user, a target folder that stops being the folder the run began in ends the
// run at once, its saves held on a disk that does not answer or not: exchanged with a link to
// another folder the user may write into (renameat2 with RENAME_EXCHANGE), moved away, moved away
// and replaced by such a link, removed, or left where it is but made 0000. The
// end says what became of it and how many files were left, offers no Open on a path that no
// longer names the run's folder, and nothing is made or written through the path afterwards; the
// files saved before stay in the folder they went into.
TEST(RecoveryWindow, ATargetChangedUnderTheRunEndsItWithTheReasonAndNothingGoesElsewhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  Application();
  constexpr uid_t kUser = 4100071;
  constexpr uint64_t kFileBytes = 256 * 1024;
  constexpr int64_t kFiles = 40;
  constexpr int64_t kReadable = 4;  // the files before the hold
  // Before the disks' threads start and after they end: libfuse reads the environment as it
  // starts a thread, and a change of it meanwhile is a race.
  const ActingForUser forUser(kUser);
  TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  const BuiltServiceInUse builtService(devices, service.parent_path().string());
  const ServicesEndedOnLeaving ended(service);
  const NSFileList files = FilesOfHeldDisk(kFiles, kFileBytes);
  // A folder moved away and a link put in its place is two steps: a run that looks between them
  // sees it moved, and says so.
  const struct {
    TargetChange change;
    const char* reason;
    const char* orReason;
  } cases[] = {
      {TargetChange::exchangedForALink, "RecoverWhyTargetExchanged", nullptr},
      {TargetChange::movedAway, "RecoverWhyTargetMoved", nullptr},
      {TargetChange::replacedByALink, "RecoverWhyTargetExchanged", "RecoverWhyTargetMoved"},
      {TargetChange::removed, "RecoverWhyTargetRemoved", nullptr},
      {TargetChange::madeInaccessible, "RecoverWhyTargetRefused", nullptr},
  };
  for (const auto& [change, reason, orReason] : cases) {
    SCOPED_TRACE(std::string(reason) + ", change " + std::to_string(static_cast<int>(change)));
    HeldReadFs disk(
        devices, "disk.img", kFiles * kFileBytes,
        [](uint64_t, char* into, size_t size) { std::memset(into, 'r', size); }, kReadable * kFileBytes);
    if (!disk.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    const std::string scratch = MakeTemporaryFolder();
    ::chmod(scratch.c_str(), 0755);
    const std::string target = scratch + "/target", elsewhere = scratch + "/elsewhere", away = scratch + "/away";
    for (const std::string& folder : {target, elsewhere}) {
      fs::create_directory(folder);
      ::chown(folder.c_str(), kUser, kUser);
    }
    {
      NSRecvoeryFileWindow window;
      window.serviceAnswerLimit = std::chrono::milliseconds(60000);
      std::optional<std::pair<int64_t, int64_t>> result;
      window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
      window.RecoveryFile(files, QString::fromStdString(target), TargetVolume(1ull << 40), ESaveTypeFolder);
      ASSERT_TRUE(SpinUntil([&] { return disk.HeldReads() > 0 || result; }, std::chrono::seconds(60)));
      ASSERT_FALSE(result.has_value()) << "the run ended before its service waited on the disk";
      // Where the run's own folder is once changed.
      std::string kept = away;
      if (change == TargetChange::exchangedForALink) {
        ASSERT_EQ(::symlink(elsewhere.c_str(), away.c_str()), 0);
        ASSERT_EQ(::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, away.c_str(), RENAME_EXCHANGE), 0);
      } else if (change == TargetChange::removed) {
        fs::remove_all(target);
      } else if (change == TargetChange::madeInaccessible) {
        ASSERT_EQ(::chmod(target.c_str(), 0), 0);
        kept = target;
      } else {
        ASSERT_EQ(::rename(target.c_str(), away.c_str()), 0);
        if (change != TargetChange::movedAway) {
          ASSERT_EQ(::symlink(elsewhere.c_str(), target.c_str()), 0);
        }
      }
      // The disk still holds the save in progress: the change alone ends the run.
      EXPECT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(30))) << "the run went on";
      disk.Release();
      ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
      EXPECT_EQ(*result, (std::pair<int64_t, int64_t>{kReadable, 0}));
      ASSERT_NE(window.EndAlert(), nullptr);
      const auto endText = [&](const char* why) {
        return (TrFormat("RecoverSavedBeforeChange", {kReadable, kFiles, target}) + " " +
                TrFormat("RecoverLeftUnrecovered", {kFiles - kReadable}) + " " + Tr(why))
            .toStdString();
      };
      const std::string shown = Shown(window.EndAlert()->informativeText()).toStdString();
      if (orReason == nullptr || shown != endText(orReason)) {
        EXPECT_EQ(shown, endText(reason));
      }
      EXPECT_EQ(window.EndAlert()->buttons().size(), 1) << "Open offered on a path that is not the run's folder";
      window.CloseEvent();
      // The client's poll stops on the main queue, and its timer goes there: the client is let go.
      SpinFor(std::chrono::milliseconds(200));
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (change != TargetChange::removed) {
        std::set<std::string> saved;
        for (const auto& entry : fs::directory_iterator(kept)) saved.insert(entry.path().filename().string());
        EXPECT_EQ(saved, (std::set<std::string>{"f0.bin", "f1.bin", "f2.bin", "f3.bin"}));
      }
      EXPECT_TRUE(fs::is_empty(elsewhere)) << "written through the changed target";
      if (change == TargetChange::movedAway || change == TargetChange::removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "made again";
      }
    }
    fs::remove_all(scratch);
  }
}

// The run's end removes the folders it made and left empty on a thread of its own, out of the
// lock the window takes: while a target that stops answering holds that removal, the window
// answers, and a Stop is taken.
TEST(RecoveryWindow, AnEndWhoseRemovalsTheTargetHoldsLeavesTheWindowAnswering) {
  Application();
  const NoService noService;
  const std::string scratch = MakeTemporaryFolder();
  std::optional<HeldRemovalFs> held(std::in_place, scratch + "/target");
  HeldRemovalFs& target = *held;
  if (!target.Mounted()) {
    held.reset();
    fs::remove_all(scratch);
    GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  }
  NSRecvoeryFileWindow window;
  std::optional<std::pair<int64_t, int64_t>> result;
  window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
  // Each file's found folder is made for it; no service saves them, so the run leaves it empty.
  window.RecoveryFile({MakeFile("a.txt", 10), MakeFile("b.txt", 10)}, QString::fromStdString(target.Path()),
                      TargetVolume(1ull << 40), ESaveTypePath);
  ASSERT_TRUE(SpinUntil([&] { return target.HeldRemovals() > 0 || result; }, std::chrono::seconds(60)));
  ASSERT_FALSE(result.has_value());
  // Should the window wait for the removal, the hold is let go at last, so the test ends and says so.
  std::atomic<bool> answered = false, letGo = false;
  std::thread bound([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!answered) {
      letGo = true;
      target.Release();
    }
  });
  EXPECT_TRUE(window.isRecovery());
  EXPECT_EQ(window.lSaveSuccessfulFileNum(), 0);
  EXPECT_EQ(window.FailedFileNum(), 2);
  window.StopRecoveryBtEvent();
  QApplication::processEvents();
  EXPECT_FALSE(window.isRecovery());
  answered = true;
  bound.join();
  EXPECT_FALSE(letGo) << "the window waited for the target's removal";
  EXPECT_GT(target.HeldRemovals(), 0);
  target.Release();
  ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(fs::exists(target.Path() + "/x")) << "the empty folder the run made is left";
  window.CloseEvent();
  held.reset();
  fs::remove_all(scratch);
}

// The end says how many were saved and how many failed, and why the first one failed; a run
// that saved nothing speaks of no others.
TEST(RecoveryWindow, TheEndTellsSavedFailedAndTheFirstReason) {
  Application();
  const std::string folder = "/media/stick/Recovered";
  const struct {
    int64_t saved, failed;
    std::optional<std::string> first;
    QString text;
  } cases[] = {
      {5, 0, std::nullopt, TrFormat("SavePathTitle", {folder})},
      {3, 2, kRecoveryTargetFull,
       TrFormat("RecoverSomeSaved", {int64_t{3}, int64_t{5}, folder}) + " " +
           TrFormat("RecoverSomeFailed", {int64_t{2}}) + " " + Tr("RecoverWhyTargetFull")},
      {0, 5, kRecoveryTargetReadOnly,
       TrFormat("RecoverNoneSaved", {int64_t{5}}) + " " + Tr("RecoverWhyTargetReadOnly")},
      // A folder the user may not write into is not told as read-only.
      {0, 5, kRecoveryTargetNotPermitted,
       TrFormat("RecoverNoneSaved", {int64_t{5}}) + " " + Tr("RecoverWhyTargetNotPermitted")},
      {0, 5, kRecoveryReadFailed, TrFormat("RecoverNoneSaved", {int64_t{5}}) + " " + Tr("RecoverWhySourceUnreadable")},
      {0, 5, kRecoveryLineFull, TrFormat("RecoverNoneSaved", {int64_t{5}}) + " " + Tr("RecoverWhyServiceBusy")},
      {4, 1, kRecoveryWriteFailed,
       TrFormat("RecoverSomeSaved", {int64_t{4}, int64_t{5}, folder}) + " " +
           TrFormat("RecoverSomeFailed", {int64_t{1}}) + " " + Tr("RecoverWhyOther")},
      // A save sent again whose name was taken meanwhile says so, naming the file.
      {4, 1, kRecoveryNameTaken,
       TrFormat("RecoverSomeSaved", {int64_t{4}, int64_t{5}, folder}) + " " +
           TrFormat("RecoverSomeFailed", {int64_t{1}}) + " " +
           TrFormat("RecoverWhyNameTaken", {std::string("f5.bin")})},
      {0, 5, kRecoveryFolderNotOpened,
       TrFormat("RecoverNoneSaved", {int64_t{5}}) + " " +
           TrFormat("RecoverWhyFolderNotOpened", {std::string("f5.bin")})},
      // Out of descriptors, the save says so, not that a folder could not be opened.
      {0, 5, kRecoveryNoDescriptors, TrFormat("RecoverNoneSaved", {int64_t{5}}) + " " + Tr("RecoverWhyNoDescriptors")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        Shown(NSRecvoeryFileWindow::EndText(c.saved, c.failed, c.saved + c.failed, folder, c.first, false, "f5.bin")),
        c.text)
        << c.saved << "/" << c.failed;
  // English, as the user reads it.
  const LanguageId before = NSLanguage::shareInstance().Language();
  NSLanguage::shareInstance().setLanguage(0);
  EXPECT_EQ(NSRecvoeryFileWindow::EndText(0, 20, 20, folder, std::string(kRecoveryTargetFull)).toStdString(),
            "None of the 20 files could be recovered. Reason: the target disk is full.");
  // A run its target changed under says so, whatever failed before: the change is the reason.
  EXPECT_EQ(Shown(NSRecvoeryFileWindow::EndText(4, 1, 40, folder, std::string(kRecoveryTargetNotPermitted), true,
                                                "f5.bin", false, FolderChange::moved))
                .toStdString(),
            "4 of 40 files were recovered before the target folder " + folder +
                " changed. 1 could not be recovered. 35 were not recovered, since the recovery ended before them. "
                "Reason: the target folder was moved elsewhere during the recovery, so the recovery ended; the files "
                "recovered moved with it.");
  // A stopped run says it was stopped and how many files it never tried, as a changed target's end
  // does; what failed before the stop is told with its reason.
  EXPECT_EQ(Shown(NSRecvoeryFileWindow::EndText(197, 0, 2000, folder, std::nullopt, true)).toStdString(),
            "197 of 2000 files were recovered into " + folder +
                " before the recovery was stopped. 1803 were not recovered, since the recovery ended before them.");
  EXPECT_EQ(
      Shown(NSRecvoeryFileWindow::EndText(7, 1, 20, folder, std::string(kRecoveryFolderNotPermitted), true, "c0002"))
          .toStdString(),
      "7 of 20 files were recovered into " + folder +
          " before the recovery was stopped. 1 could not be recovered. Reason: you do not have permission to "
          "write into the folder “c0002”. 12 were not recovered, since the recovery ended before them.");
  EXPECT_EQ(Shown(NSRecvoeryFileWindow::EndText(20, 0, 20, folder, std::nullopt, true)),
            TrFormat("SavePathTitle", {folder}));
  // Right to left (Arabic, Hebrew) the folder stays one left-to-right run.
  for (const LanguageId language : {LanguageId(7), LanguageId(17)}) {
    NSLanguage::shareInstance().setLanguage(language);
    const QString text = NSRecvoeryFileWindow::EndText(5, 0, 5, folder, std::nullopt);
    const qsizetype start = text.indexOf(QChar(0x2066));
    const qsizetype end = text.indexOf(QChar(0x2069));
    ASSERT_TRUE(start >= 0 && end > start) << language;
    EXPECT_EQ(Shown(text.mid(start + 1, end - start - 1)).toStdString(), folder) << language;
  }
  NSLanguage::shareInstance().setLanguage(before);
}

// However narrow the end alert's message, a folder in it moves whole to the next line, in every
// language: laid out with the message label's font at every width the folder fits in, no line
// ends inside it ("recovered into /" and "srv/out", "/srv/out-" and "de", "/srv/" and "out-ja"
// before).
TEST(RecoveryWindow, TheEndMessageNeverBreaksInsideTheFolder) {
  Application();
  const LanguageId before = NSLanguage::shareInstance().Language();
  const struct {
    LanguageId language;
    std::string folder;
  } cases[] = {{0, "/srv/out"},    {5, "/srv/out-de"},  {3, "/srv/out-ja"},
               {7, "/srv/out-ar"}, {17, "/srv/out-he"}, {0, "/home/someone/Desktop/recovered-files/of-today"}};
  for (const auto& c : cases) {
    NSLanguage::shareInstance().setLanguage(c.language);
    for (const bool allSaved : {true, false}) {
      const QString text =
          NSRecvoeryFileWindow::EndText(allSaved ? 5 : 3, allSaved ? 0 : 2, 5, c.folder,
                                        allSaved ? std::nullopt : std::optional(std::string(kRecoveryTargetFull)));
      // The alert as the end shows it: its message label's font and direction.
      QMessageBox* alert = MakeAlert({QString(), text, {Tr("打开"), Tr("关闭")}, QMessageBox::Information}, nullptr);
      const auto* label = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
      ASSERT_NE(label, nullptr);
      const QFont font = label->font();
      const QString folder = QString::fromStdString(c.folder);
      // The folder's place in the text, from its first character to its last.
      const qsizetype start = text.indexOf(folder.front());
      qsizetype end = start;
      for (qsizetype matched = 0; matched < folder.size() && end < text.size(); ++end)
        if (text[end] != QChar(0x2060)) ++matched;
      ASSERT_EQ(Shown(text.mid(start, end - start)).toStdString(), c.folder) << c.language;
      QTextOption option;
      option.setTextDirection(label->layoutDirection());
      option.setWrapMode(QTextOption::WordWrap);
      const QFontMetrics metrics(font);
      int breaksInside = 0;
      for (int width = metrics.horizontalAdvance(folder) + 1; width <= metrics.horizontalAdvance(text); ++width) {
        QTextLayout layout(text, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
          line.setLineWidth(width);
          const qsizetype lineEnd = line.textStart() + line.textLength();
          if (lineEnd > start && lineEnd < end) ++breaksInside;
        }
        layout.endLayout();
      }
      EXPECT_EQ(breaksInside, 0) << c.language << " " << c.folder << (allSaved ? " all saved" : " some failed");
      delete alert;
    }
  }
  NSLanguage::shareInstance().setLanguage(before);
}

// The disk line reads "[NAME]KIND free/size" in every language: right to left it is laid out left
// to right at the bar's right end, not turned around into "/268.44MB MSDOS[G2FAT32]".
TEST(ResultsPage, DiskLineKeepsItsOrderRightToLeft) {
  Application();
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("sdz1");
  description[diskarbitration::kDAVolumeKind] = std::string("msdos");
  description[diskarbitration::kDAVolumeName] = std::string("G2FAT32");
  description[diskarbitration::kDAMediaSize] = int64_t{268435456};
  const NSDiskModelPtr volume = NSDiskModel::Create(description);
  auto manager = NSPreViewFileListManager::Create();
  NSScanFileView page(nullptr, manager);
  const LanguageId before = NSLanguage::shareInstance().Language();
  for (const LanguageId language : {LanguageId(0), LanguageId(7), LanguageId(17)}) {
    NSLanguage::shareInstance().setLanguage(language);
    page.SetScanDiskInfo(volume);
    const QLabel* line = page.PromptDiskInfo();
    EXPECT_EQ(line->text(), "[G2FAT32]MSDOS /268.44MB") << language;
    EXPECT_EQ(line->layoutDirection(), Qt::LeftToRight) << language;
    EXPECT_EQ(line->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignAbsolute | (language == 0 ? Qt::AlignLeft : Qt::AlignRight))
        << language;
  }
  NSLanguage::shareInstance().setLanguage(before);
}

// The bar shows the whole run, so a run of small files still moves it.
TEST(RecoveryWindow, BarShowsTheFilesBehindAndTheShareOfTheCurrentOne) {
  const struct {
    int64_t index, count, done, total;
    double share;
  } cases[] = {
      {225, 486, 0, 100, 225.0 / 486},
      {225, 486, 50, 100, 225.5 / 486},
      {0, 4, 100, 100, 0.25},
      {485, 486, 100, 100, 1.0},
      {0, 1, 5, 0, 0.0},
      {3, 4, 200, 100, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(NSRecvoeryFileWindow::RunShare(c.index, c.count, c.done, c.total), c.share)
        << c.index << "/" << c.count;
}

// The folder chooser opens where a folder exists and takes a typed folder that is still to be
// made; Enter and the Save button end it alike.
TEST(RecoveryFolderChooser, StartsInAFolderAndTakesNewFoldersFromEnterAndSave) {
  Application();
  const std::string home = MakeTemporaryFolder();
  fs::create_directories(home + "/Existing");
  std::ofstream(home + "/file.txt") << "x";
  EXPECT_EQ(RecoveryFolderDialog::StartFolder(QString::fromStdString(home + "/Desktop"), QString::fromStdString(home)),
            QString::fromStdString(home));
  EXPECT_EQ(RecoveryFolderDialog::StartFolder(QString::fromStdString(home + "/Existing"), QString::fromStdString(home)),
            QString::fromStdString(home + "/Existing"));
  const QString shown = QString::fromStdString(home);
  const struct {
    std::string typed;
    std::string chosen;
  } cases[] = {
      {"Existing", home + "/Existing"},
      {"New", home + "/New"},
      {home + "/New/Deeper", home + "/New/Deeper"},
      {"file.txt", ""},
      {"file.txt/inside", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RecoveryFolderDialog::ChosenFolder(QString::fromStdString(c.typed), shown),
              QString::fromStdString(c.chosen))
        << c.typed;

  QApplication::setLayoutDirection(Qt::RightToLeft);
  for (const bool enter : {true, false}) {
    RecoveryFolderDialog dialog(nullptr, QString::fromStdString(home + "/Desktop"), shown);
    QString chosen;
    dialog.handlerChosen = [&chosen](const QString& folder) { chosen = folder; };
    dialog.show();
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(), shown);
    // The path fields read left to right whatever the interface direction.
    for (const char* name : {"lookInCombo", "fileNameEdit"})
      EXPECT_EQ(dialog.findChild<QWidget*>(name)->layoutDirection(), Qt::LeftToRight) << name;
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(enter ? "Made by Enter" : "Made by Save");
    if (enter) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(edit, &press);
    } else {
      QPushButton* save = nullptr;
      for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == Tr("保存")) save = button;
      ASSERT_NE(save, nullptr);
      save->click();
    }
    EXPECT_EQ(chosen, shown + (enter ? "/Made by Enter" : "/Made by Save")) << (enter ? "Enter" : "Save");
    EXPECT_FALSE(dialog.isVisible());
    // Made when the recovery starts, not by the chooser.
    EXPECT_FALSE(QFileInfo::exists(chosen));
  }
  QApplication::setLayoutDirection(Qt::LeftToRight);
  fs::remove_all(home);
}

// The folder shown in the chooser and the first row of its list read left to right in a right-to-left
// interface: drawn as they are in a left-to-right one, not as "recovered-XXXXXX/tmp/".
TEST(RecoveryFolderChooser, PathsReadLeftToRightInARightToLeftInterface) {
  Application();
  const std::string home = MakeTemporaryFolder();
  auto shots = [&home](Qt::LayoutDirection direction) {
    QApplication::setLayoutDirection(direction);
    RecoveryFolderDialog dialog(nullptr, QString(), QString::fromStdString(home));
    dialog.resize(700, 450);
    dialog.show();
    QApplication::processEvents();
    auto* lookIn = dialog.findChild<QComboBox*>("lookInCombo");
    EXPECT_NE(lookIn, nullptr);
    if (lookIn == nullptr) return std::pair<QImage, QImage>();
    const QImage shown = lookIn->grab().toImage();
    lookIn->showPopup();
    QApplication::processEvents();
    const QRect firstRow = lookIn->view()->visualRect(lookIn->model()->index(0, 0));
    const QImage row = lookIn->view()->viewport()->grab(firstRow).toImage();
    lookIn->hidePopup();
    return std::pair<QImage, QImage>(shown, row);
  };
  const auto leftToRight = shots(Qt::LeftToRight);
  const auto rightToLeft = shots(Qt::RightToLeft);
  QApplication::setLayoutDirection(Qt::LeftToRight);
  ASSERT_FALSE(leftToRight.first.isNull());
  EXPECT_TRUE(rightToLeft.first == leftToRight.first) << "the shown folder";
  ASSERT_FALSE(leftToRight.second.isNull());
  EXPECT_TRUE(rightToLeft.second == leftToRight.second) << "the first row of the list";
  fs::remove_all(home);
}

// The strip of a starting scan shows the look's Pause image; a search puts the blocking message
// over the window until both panes have been refreshed.
TEST(ResultsPage, PauseImageAndBlockingMessageAroundAShownListChange) {
  Application();
  auto manager = NSPreViewFileListManager::Create();
  NSScanFileView page(nullptr, manager);
  page.resize(1000, 600);
  page.show();
  page.InitData();
  EXPECT_FALSE(page.ProgressView()->isHidden());
  EXPECT_FALSE(page.PauseScanBt()->icon().isNull());
  // Kept for a look by eye when MIRENDALE_SCREENSHOT_DIR names a folder.
  QApplication::processEvents();
  page.grab().save(ScreenshotFolder() + "/mirendale-results-strip.png");
  auto messages = [&page] {
    int shown = 0;
    for (auto* overlay : page.findChildren<NSProgressHUDView*>())
      if (!overlay->isHidden()) ++shown;
    return shown;
  };
  page.SearchEvent();
  EXPECT_EQ(messages(), 1);
  EXPECT_TRUE(SpinUntil([&] { return messages() == 0; }, std::chrono::seconds(10)));
  page.ClearData();
}

}  // namespace

// The file choosers right to left (Arabic, Hebrew): the scan record's Save As and the recovery
// folder chooser show the folder, the typed name and the name filter left to right ("/root" and
// "*.dat", not "root/" and "dat.*"), and their Save and Cancel buttons show their whole titles
// beside the icons a desktop's theme gives them, not cut off at the buttons' far edge ("ألغ").
TEST(FileChoosers, PathsReadLeftToRightAndButtonTitlesShowWholeRightToLeft) {
  Application();
  const LanguageId before = NSLanguage::shareInstance().Language();
  auto look = [](QFileDialog* chooser, const std::string& which) {
    ASSERT_NE(chooser, nullptr) << which;
    for (const char* name : {"lookInCombo", "fileTypeCombo", "fileNameEdit"}) {
      const QWidget* field = chooser->findChild<QWidget*>(name);
      ASSERT_NE(field, nullptr) << which << " " << name;
      if (field->isVisibleTo(chooser)) {
        EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight) << which << " " << name;
      }
    }
    auto* buttons = chooser->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr) << which;
    for (QAbstractButton* button : buttons->buttons()) {
      // As the desktop's theme shows them; the offscreen one gives no icons.
      button->setIcon(button->style()->standardIcon(QStyle::SP_DialogCancelButton));
      const QImage image = button->grab().toImage();
      // The title's ink: dark grey pixels (the icon is red).
      int first = image.width();
      for (int x = 0; x < image.width() && first == image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
          const QColor c = image.pixelColor(x, y);
          const int high = std::max({c.red(), c.green(), c.blue()});
          if (high < 110 && high - std::min({c.red(), c.green(), c.blue()}) < 30) {
            first = x;
            break;
          }
        }
      }
      // Clear of the frame on the title's side, with the margin the style keeps.
      EXPECT_GE(first, 6) << which << " " << button->text().toStdString();
    }
  };
  for (const LanguageId language : {LanguageId(7), LanguageId(17)}) {
    NSLanguage::shareInstance().setLanguage(language);
    ApplyLanguageToQt(NSLanguage::shareInstance());
    auto manager = NSPreViewFileListManager::Create();
    NSScanFileView page(nullptr, manager);
    bool looked = false;
    QTimer::singleShot(0, &page, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      look(chooser, "save as in " + std::to_string(language));
      looked = true;
      if (chooser != nullptr) chooser->reject();
    });
    page.SaveScanData({});
    EXPECT_TRUE(looked) << language;
    RecoveryFolderDialog folders(nullptr, QString(), QDir::homePath());
    folders.show();
    look(&folders, "folder chooser in " + std::to_string(language));
  }
  NSLanguage::shareInstance().setLanguage(before);
  ApplyLanguageToQt(NSLanguage::shareInstance());
}
