// The main window's scan-record flows: the resume offer and its decisions, a resumed or imported
// scan shown on the results page, and leaving the results page (home or quit) with the offer to
// save first, which goes on only after a successful save.
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../../platform/foundation/ScopedEnvironment.h"
#include "../../platform/foundation/TemporaryFolder.h"
#include "ActingForUser.h"
#include "DeepPathRecord.h"
#include "FakeScanService.h"
#include "LocalizedText.h"
#include "MountedVolume.h"
#include "NSApplicationMenu.h"
#include "NSHomeWindowController.h"
#include "NSIOScanFileRecordWindow.h"
#include "NSResultTreePane.h"
#include "NSScanFileView.h"
#include "ReadDevices.h"
#include "QtTestLoop.h"
#include "ScanRecordFlows.h"
#include "ScanRecordFolder.h"
#include "ScanRecordReader.h"
#include "ScanRecordWriter.h"
#include "ScopedTmpfs.h"
#include "SetupTestSupport.h"

namespace {

// The names in a folder; none for one that is not there.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

QMessageBox* OpenMessageBox() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

// Answers every alert of the record window with its first button and remembers the texts and the
// windows they were shown over.
class RecordWindowAlerts {
 public:
  RecordWindowAlerts() {
    m_Saved = NSIOScanFileRecordWindow::CurrentAlertPresenter();
    NSIOScanFileRecordWindow::CurrentAlertPresenter() = [this](const NSAlertContent& content, bool, QWidget* window,
                                                               std::function<void(int)> done) {
      texts << content.informativeText;
      windows << window;
      if (done) done(1000);
    };
  }
  ~RecordWindowAlerts() { NSIOScanFileRecordWindow::CurrentAlertPresenter() = m_Saved; }
  QStringList texts;
  QList<QWidget*> windows;

 private:
  NSIOScanFileRecordWindow::AlertPresenter m_Saved;
};

// Answers the record window's question which disk a record is read onto with the device named
// ("" cancels) and remembers the devices offered.
class DiskQuestion {
 public:
  explicit DiskQuestion(QString answer) {
    m_Saved = NSIOScanFileRecordWindow::CurrentDiskChooser();
    NSIOScanFileRecordWindow::CurrentDiskChooser() = [this, answer](std::vector<NSDiskModelPtr> disks, QWidget*,
                                                                    std::function<void(NSDiskModelPtr)> done) {
      QStringList devices;
      NSDiskModelPtr chosen;
      for (const NSDiskModelPtr& disk : disks) {
        devices << disk->DAMediaBSDName();
        if (disk->DAMediaBSDName() == answer) chosen = disk;
      }
      offers << devices.join(",");
      done(chosen);
    };
  }
  ~DiskQuestion() { NSIOScanFileRecordWindow::CurrentDiskChooser() = m_Saved; }
  QStringList offers;

 private:
  NSIOScanFileRecordWindow::DiskChooser m_Saved;
};

class RecordFlows : public testing::Test {
 protected:
  void SetUp() override {
    disks = MakeScriptedDisks({MakeDisk("sdb1", "msdos", "STICK", "", 8000000000, "sdb")});
    home = std::make_unique<NSHomeWindowController>(*disks.manager);
    home->SwitchDuration = 0;
    disk = disks.manager->SearchDisk("STICK", "msdos", 8000000000);
    ASSERT_TRUE(disk);
    home->RecordFlows().recordFolder = [this](const NSDiskModelPtr&) {
      return std::optional<std::string>(folder.path().toStdString());
    };
    home->RecordFlows().handlerExit = [this] { ++exits; };
    NSIOScanFileRecordWindow& window = NSIOScanFileRecordWindow::shareInstance();
    window.environment.searchDisk = [this](const std::string& name, const std::string& kind, uint64_t size) {
      const QList<NSDiskModelPtr> found =
          disks.manager->SearchDisks(QString::fromStdString(name), QString::fromStdString(kind), size);
      return std::vector<NSDiskModelPtr>(found.begin(), found.end());
    };
    // A record saved by hand goes to a folder of a volume with room, off the scanned disk.
    Page().setPathDiskLookup([](const QString&) {
      diskarbitration::DADescription description;
      description[diskarbitration::kDAMediaBSDName] = std::string("sdz1");
      description[diskarbitration::kDAVolumeKind] = std::string("ext4");
      return NSDiskModel::Create(description);
    });
    Page().setFreeBytesLookup([](const QString&) { return std::optional<quint64>(1ull << 40); });
    // No device is read: a continued scan looks for its device in an empty folder.
    qputenv("MIRENDALE_DEVICE_DIR", devices.path().toUtf8());
  }
  void TearDown() override {
    Page().ClearData();
    NSIOScanFileRecordWindow::shareInstance().CloseWin();
    foundation::ForgetDevicesRead();
    UseRunDeviceFolder();
  }

  NSScanFileView& Page() { return static_cast<NSScanFileView&>(*home->ScanFileView()); }
  // A deep scan on the results page that has found files and is not saved.
  void ShowUnsavedScan() {
    home->setEScanViewType(EScanViewScan);
    Page().DeepScanDisk(disk, std::make_shared<std::vector<std::string>>(std::vector<std::string>{"IMAGE"}), 0, 0);
    for (int i = 0; i < 3; ++i) {
      auto record = std::make_shared<NSDeepScanFileModel>();
      record->Base = static_cast<uint64_t>(i) * 4096;
      record->FileSize = 10;
      record->Extname = "png";
      Page().ScanDataManager()->ScanDeepFileData(record);
    }
  }
  std::string RecordPath() { return folder.path().toStdString() + "/STICK"; }

  // A record of three carved files reached at 7 MiB, for the disk or one of another kind.
  void WriteRecord(const std::string& path, int64_t mode, const std::string& kind = "msdos",
                   int64_t reached = 7340032, const std::string& names = "file", int count = 3) {
    scan_record::DiskInfo info = scan_record::MakeDiskInfo(*disk, mode, {"IMAGE"}, reached, 0, 8000000000);
    info.VolumeKind = kind;
    ScanRecordWriter writer(path, info);
    for (int i = 0; i < count; ++i) {
      auto record = std::make_shared<NSDeepScanFileModel>();
      record->Base = static_cast<uint64_t>(i) * 4096;
      record->FileSize = 100;
      record->Extname = "jpg";
      record->ReadBlockSize = 512;
      record->ScanBlockSize = 512;
      NSFileDataPtr file = NSFileData::CreateDeep(record, "/所有路径/jpg");
      file->setFileName(names + std::to_string(i) + ".jpg");
      writer.Append(*file);
    }
    ASSERT_TRUE(writer.Finish());
  }

  // The results page shows a loaded scan of the record (through the import).
  void ShowImportedScan() {
    WriteRecord(folder.path().toStdString() + "/import.dat", 1);
    home->RecordFlows().handlerChooseRecordFile = [this] { return folder.path() + "/import.dat"; };
    home->InputScanBtEvent();
    ASSERT_TRUE(SpinUntil([this] { return Page().ScanDataManager() && Page().ScanDataManager()->AllFileNum() == 3; }));
  }

  QTemporaryDir folder;
  QTemporaryDir devices;
  ScriptedDisks disks;
  std::unique_ptr<NSHomeWindowController> home;
  NSDiskModelPtr disk;
  int exits = 0;
};

struct OfferCase {
  const char* label;
  int64_t recordMode;  // -1: no record
  std::string recordKind;
  int64_t askedMode;
  int answer;  // to the question, when asked
  bool asked;
  bool proceeds;
  bool recordKept;
  int64_t reached = 7340032;  // the record's position
};

class ResumeOffer : public RecordFlows, public testing::WithParamInterface<OfferCase> {};

TEST_P(ResumeOffer, AsksOnlyForTheSameDiskAndMode) {
  const OfferCase& c = GetParam();
  if (c.recordMode >= 0) WriteRecord(RecordPath(), c.recordMode, c.recordKind, c.reached);
  AlertRecorder alerts;
  alerts.answers = {c.answer};
  bool proceeded = false;
  home->RecordFlows().isAutoImportScan(disk, c.askedMode, [&proceeded] { proceeded = true; });
  EXPECT_EQ(alerts.keys.contains("IsContinue"), c.asked) << c.label;
  EXPECT_EQ(proceeded, c.proceeds) << c.label;
  EXPECT_EQ(std::filesystem::exists(RecordPath()), c.recordKept) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, ResumeOffer,
    testing::Values(OfferCase{"no record", -1, "", 1, 1000, false, true, false},
                    OfferCase{"start again deletes the record", 1, "msdos", 1, 1001, true, true, false},
                    OfferCase{"another mode asks nothing and keeps the record", 1, "msdos", 0, 1000, false, true, true},
                    OfferCase{"a formatted scan's record for a formatted scan", 2, "msdos", 2, 1001, true, true, false},
                    // Another disk of the same name: its record is not ours to delete.
                    OfferCase{"same name, other kind", 1, "exfat", 1, 1000, false, true, true},
                    // A finished scan has nothing to continue; the new scan's record replaces it.
                    OfferCase{"a scan that reached its end", 1, "msdos", 1, 1000, false, true, false, 8000000000},
                    OfferCase{"a position past the end", 1, "msdos", 1, 1000, false, true, false, INT64_MAX}));

struct LoadCase {
  const char* label;
  bool resume;
  int64_t scanPoint;
};

class LoadedScan : public RecordFlows, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadedScan, ContinuesOnTheResultsPage) {
  AlertRecorder alerts;
  if (GetParam().resume) {
    WriteRecord(RecordPath(), 1);
    bool proceeded = false;
    home->RecordFlows().isAutoImportScan(disk, 1, [&proceeded] { proceeded = true; });
    EXPECT_FALSE(proceeded);
  } else {
    WriteRecord(folder.path().toStdString() + "/chosen.dat", 1);
    home->RecordFlows().handlerChooseRecordFile = [this] { return folder.path() + "/chosen.dat"; };
    home->InputScanBtEvent();
  }
  ASSERT_TRUE(SpinUntil([this] { return home->eScanViewType() == EScanViewScan; })) << GetParam().label;
  ASSERT_TRUE(Page().ScanDataManager());
  EXPECT_EQ(Page().ScanDataManager()->AllFileNum(), 3);
  EXPECT_EQ(Page().ScanDataManager()->OffsetPoint(), GetParam().scanPoint) << GetParam().label;
  EXPECT_EQ(Page().ScanMode(), EScanModeDeep);
  EXPECT_TRUE(Page().isBackHome()) << "a loaded scan counts as saved";
  EXPECT_TRUE(home->SelectScanDiskScrollView->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Ways, LoadedScan,
                         testing::Values(LoadCase{"resume: 10 MiB past the saved point", true, 7340032 + 10485760},
                                         LoadCase{"import: at the saved point", false, 7340032}));

// Two attached sticks of one label, kind and size: an import asks which one and scans the chosen
// one, not the first; a cancelled choice loads nothing and says nothing. A resume continues on the
// stick the user picked on the disk page, without a question. One stick of the label: no question.
struct TwinCase {
  const char* label;
  bool twin;  // a second stick "sdc1" of the label is attached
  bool resume;
  QString answer;
  QStringList offered;
  QString scanned;  // "": nothing loaded
};

class TwinSticks : public RecordFlows, public testing::WithParamInterface<TwinCase> {};

TEST_P(TwinSticks, TheUserChoosesWhichStickOfTheLabel) {
  const TwinCase& c = GetParam();
  if (c.twin) disks.source->Appear(MakeDisk("sdc1", "msdos", "STICK", "", 8000000000, "sdc"));
  const QList<NSDiskModelPtr> sticks = disks.manager->SearchDisks("STICK", "msdos", 8000000000);
  ASSERT_EQ(sticks.size(), c.twin ? 2 : 1);
  RecordWindowAlerts windowAlerts;
  DiskQuestion question(c.answer);
  AlertRecorder alerts;
  alerts.answers = {1000};  // continue the saved scan
  if (c.resume) {
    WriteRecord(RecordPath(), 1);
    home->RecordFlows().isAutoImportScan(sticks.back(), 1, [] {});
    EXPECT_EQ(alerts.keys, QStringList{"IsContinue"});
  } else {
    WriteRecord(folder.path().toStdString() + "/import.dat", 1);
    home->RecordFlows().handlerChooseRecordFile = [this] { return folder.path() + "/import.dat"; };
    home->InputScanBtEvent();
  }
  NSIOScanFileRecordWindow& window = NSIOScanFileRecordWindow::shareInstance();
  if (c.scanned.isEmpty()) {
    ASSERT_TRUE(SpinUntil([&] { return !window.isOperation(); })) << c.label;
    SpinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(home->eScanViewType(), EScanViewDisk) << c.label;
    EXPECT_FALSE(Page().ScanDiskModel()) << c.label;
    EXPECT_TRUE(window.isHidden()) << c.label;
    EXPECT_TRUE(windowAlerts.texts.isEmpty()) << c.label << ": " << windowAlerts.texts.join("|").toStdString();
  } else {
    ASSERT_TRUE(SpinUntil([this] { return Page().ScanDataManager() && Page().ScanDataManager()->AllFileNum() == 3; }))
        << c.label;
    ASSERT_TRUE(Page().ScanDiskModel());
    EXPECT_EQ(Page().ScanDiskModel()->DAMediaBSDName(), c.scanned) << c.label;
  }
  EXPECT_EQ(question.offers, c.offered) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Imports, TwinSticks,
    testing::Values(TwinCase{"import, one stick of the label", false, false, "", {}, "sdb1"},
                    TwinCase{"import, the second of two chosen", true, false, "sdc1", {"sdb1,sdc1"}, "sdc1"},
                    TwinCase{"import, the choice cancelled", true, false, "", {"sdb1,sdc1"}, ""},
                    TwinCase{"resume on the second of two", true, true, "", {}, "sdc1"}));

// The disk's automatic record of another scan is replaced by the imported scan's, never merged
// with it: afterwards it holds exactly the files the page shows.
TEST_F(RecordFlows, ImportedScanReplacesTheDisksRecordOfAnotherScan) {
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  const std::optional<std::string> automatic =
      scan_record::AutomaticRecordPath(ScanRecordFolder(disk), disk->Name().toStdString());
  ASSERT_TRUE(automatic);
  WriteRecord(*automatic, 1, "msdos", 1048576, "old", 2);
  ShowImportedScan();
  Page().ScanDataManager()->setIsStop(true);  // the scan's end writes its record
  auto names = [&] {
    std::vector<std::string> seen;
    ScanRecordReader reader(*automatic);
    ScanRecordHeader header;
    if (reader.ReadHeader(header))
      reader.ReadEntries([&](const scan_record::Entry& entry, double) {
        seen.push_back(entry.Text(scan_record::EntryKey::FileName));
        return true;
      });
    return seen;
  };
  const std::vector<std::string> imported{"file0.jpg", "file1.jpg", "file2.jpg"};
  EXPECT_TRUE(SpinUntil([&] { return names() == imported; }));
  EXPECT_EQ(names(), imported);
  qunsetenv("XDG_CACHE_HOME");
}

// A hostile record whose one file lies a million folders deep imports, shows its trees (the path
// tree as deep as the pane goes) and goes home, which frees them, without a walk as deep as the
// path.
TEST_F(RecordFlows, AFileAMillionFoldersDeepImportsShowsItsTreesAndGoesHome) {
  std::ofstream(folder.path().toStdString() + "/deep.dat") << DeepPathRecord(1000000, "STICK", "msdos", 8000000000);
  home->RecordFlows().handlerChooseRecordFile = [this] { return folder.path() + "/deep.dat"; };
  home->InputScanBtEvent();
  ASSERT_TRUE(SpinUntil([this] { return Page().ScanDataManager() && Page().ScanDataManager()->AllFileNum() == 1; },
                        std::chrono::seconds(300)));
  NSResultTreePane& trees = *Page().TreePane();
  QTreeWidget* paths = trees.tree(NSResultTreePane::ByPath);
  ASSERT_TRUE(SpinUntil([&] { return paths->topLevelItemCount() == 1; }));
  for (const int mode : {NSResultTreePane::ByTime, NSResultTreePane::ByType, NSResultTreePane::ByPath})
    Page().setListMode(mode);
  int shownDepth = 0;
  for (QTreeWidgetItem* row = paths->topLevelItem(0); row; row = row->childCount() > 0 ? row->child(0) : nullptr) {
    paths->expandItem(row);
    ++shownDepth;
  }
  EXPECT_GT(shownDepth, 16);
  EXPECT_LT(shownDepth, 1000) << "the pane shows a bounded depth";
  home->BackHomeBtEvent();
  EXPECT_EQ(home->eScanViewType(), EScanViewDisk);
  EXPECT_FALSE(trees.hasRows());
}

TEST_F(RecordFlows, ImportOfAnUnreadableRecordReportsAndStays) {
  RecordWindowAlerts windowAlerts;
  std::ofstream(folder.path().toStdString() + "/bad.dat") << "not a record";
  home->RecordFlows().handlerChooseRecordFile = [this] { return folder.path() + "/bad.dat"; };
  home->InputScanBtEvent();
  ASSERT_TRUE(SpinUntil([&] { return !windowAlerts.texts.isEmpty(); }));
  EXPECT_EQ(home->eScanViewType(), EScanViewDisk);
  home->RecordFlows().handlerChooseRecordFile = [] { return std::nullopt; };
  home->InputScanBtEvent();  // cancelled: nothing
  EXPECT_FALSE(NSIOScanFileRecordWindow::shareInstance().isOperation());
}

// A picked record that is a FIFO nobody writes to is refused at once, with its reason: the import's
// thread never waits in its open, so the window is free again.
TEST_F(RecordFlows, ImportOfAFifoIsRefusedAtOnceWithItsReason) {
  RecordWindowAlerts windowAlerts;
  const std::string fifo = folder.path().toStdString() + "/pipe.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  home->RecordFlows().handlerChooseRecordFile = [&fifo] { return QString::fromStdString(fifo); };
  home->InputScanBtEvent();
  const bool told = SpinUntil([&] { return !windowAlerts.texts.isEmpty(); });
  // Only a fault waits: a writer then lets each blocked open go, and the case fails.
  while (NSIOScanFileRecordWindow::shareInstance().isOperation() && !told) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    SpinFor(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(told);
  // The exact reason first.
  EXPECT_EQ(windowAlerts.texts.value(0), "“pipe.dat” is not a regular file.\nThe scan record was not imported.");
  EXPECT_FALSE(NSIOScanFileRecordWindow::shareInstance().isOperation());
  EXPECT_EQ(home->eScanViewType(), EScanViewDisk);
}

// A picked record that cannot be opened says which and why first, not that the disk may be away.
TEST_F(RecordFlows, ImportOfARecordThatCannotBeOpenedGivesItsReasonFirst) {
  RecordWindowAlerts windowAlerts;
  home->RecordFlows().handlerChooseRecordFile = [this] { return folder.path() + "/gone.dat"; };
  home->InputScanBtEvent();
  ASSERT_TRUE(SpinUntil([&] { return !windowAlerts.texts.isEmpty(); }));
  EXPECT_EQ(windowAlerts.texts.value(0),
            QString("“gone.dat” cannot be opened: the system reported “%1”.\nThe scan record was not imported.")
                .arg(QString::fromLocal8Bit(std::strerror(ENOENT))));
  EXPECT_EQ(home->eScanViewType(), EScanViewDisk);
}

struct LeaveCase {
  const char* label;
  bool quit;             // else going home
  int answer;            // 1000 save, 1001 leave without saving, 1002 cancel
  std::string savePath;  // "": the save panel is cancelled; "missing/...": a folder that does not exist
  bool leaves;
};

class LeaveUnsavedScan : public RecordFlows, public testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveUnsavedScan, OffersTheSaveAndGoesOnOnlyAfterIt) {
  const LeaveCase& c = GetParam();
  ShowUnsavedScan();
  ASSERT_FALSE(Page().isBackHome());
  AlertRecorder alerts;
  alerts.answers = {c.answer};
  RecordWindowAlerts windowAlerts;
  const std::string target = c.savePath.empty() ? std::string() : folder.path().toStdString() + "/" + c.savePath;
  int panels = 0;
  Page().handlerChooseRecordPath = [&](const QString& proposed) -> std::optional<QString> {
    EXPECT_EQ(proposed, "STICK");
    ++panels;
    if (target.empty()) return std::nullopt;
    return QString::fromStdString(target);
  };
  if (c.quit)
    home->QuitApp();
  else
    home->BackHomeBtEvent();
  EXPECT_EQ(alerts.keys, QStringList{c.quit ? "是否将扫描记录保存后并且退出程序" : "是否将扫描记录保存后并且返回"});
  EXPECT_EQ(panels, c.answer == 1000 ? 1 : 0) << c.label;
  // A save that was started ends with the record window's message, success or failure.
  if (!target.empty() && c.answer == 1000) {
    ASSERT_TRUE(SpinUntil([&] { return !windowAlerts.texts.isEmpty(); })) << c.label;
  }
  SpinFor(std::chrono::milliseconds(50));
  const bool left = c.quit ? exits == 1 : home->eScanViewType() == EScanViewDisk;
  EXPECT_EQ(left, c.leaves) << c.label;
  if (c.quit) {
    EXPECT_EQ(home->eScanViewType(), EScanViewScan) << "quitting never changes the page";
  }
  const bool saved = !target.empty() && c.answer == 1000 && c.leaves;
  EXPECT_EQ(std::filesystem::exists(target), saved) << c.label;
  if (!c.leaves && !c.quit) {
    EXPECT_FALSE(Page().isBackHome()) << "a failed or cancelled save leaves the scan unsaved";
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, LeaveUnsavedScan,
                         testing::Values(LeaveCase{"quit without saving", true, 1001, "", true},
                                         LeaveCase{"quit cancelled", true, 1002, "", false},
                                         LeaveCase{"quit, save panel cancelled", true, 1000, "", false},
                                         LeaveCase{"quit after a save", true, 1000, "scan.dat", true},
                                         LeaveCase{"quit, save fails", true, 1000, "missing/scan.dat", false},
                                         LeaveCase{"home without saving", false, 1001, "", true},
                                         LeaveCase{"home cancelled", false, 1002, "", false},
                                         LeaveCase{"home after a save", false, 1000, "scan.dat", true},
                                         LeaveCase{"home, save fails", false, 1000, "missing/scan.dat", false}));

// Each hand-made save of the scan record (the Save scan button, home's and quit's "Save") asks the
// recovery's target check first: a folder on a device being read is refused in its words, the save
// panel opens again, and nothing is written onto the device.
class SaveOntoADeviceRead : public RecordFlows, public testing::WithParamInterface<int> {};

TEST_P(SaveOntoADeviceRead, IsRefusedAndWritesNothing) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  ASSERT_TRUE(std::filesystem::create_directory(volume.Path() + "/Desktop"));
  ShowUnsavedScan();
  foundation::NoteDeviceRead(volume.Device());
  const MountedVolume::Listing before = volume.List();
  AlertRecorder alerts;
  alerts.answers = {1000};  // save
  RecordWindowAlerts windowAlerts;
  int panels = 0;
  Page().handlerChooseRecordPath = [&](const QString&) -> std::optional<QString> {
    if (++panels > 1) return std::nullopt;  // the second panel is cancelled
    return QString::fromStdString(volume.Path() + "/Desktop/STICK.dat");
  };
  if (GetParam() == 0)
    home->SaveScanBtEvent();
  else if (GetParam() == 1)
    home->BackHomeBtEvent();
  else
    home->QuitApp();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return (box = OpenMessageBox()) != nullptr; }));
  EXPECT_EQ(box->informativeText(), Tr("RecordToScannedDisk"));
  EXPECT_EQ(box->buttons().size(), 1);
  box->done(0);
  EXPECT_TRUE(SpinUntil([&] { return panels == 2; }));
  SpinFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(windowAlerts.texts.isEmpty()) << "no save was started";
  EXPECT_EQ(volume.List(), before);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(home->eScanViewType(), EScanViewScan);
  EXPECT_FALSE(Page().isBackHome());
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, SaveOntoADeviceRead, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "SaveScanButton" : info.param == 1 ? "Home" : "Quit");
                         });

// A record that cannot be written says why, after where: a folder that is not there, a target with
// no room left, a name the target file system refuses (fusefat and non-ASCII letters); nothing of
// it is left behind.
TEST_F(RecordFlows, ASaveThatFailsSaysWhy) {
  ScopedTmpfs full(64 * 1024);
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  {
    std::ofstream filler(full.Path() + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {}
  }
  MountedVolume fat(MountedVolume::Kind::Fusefat);
  const struct {
    const char* what;
    std::string folder;
    std::string name;
    QString reason;
  } cases[] = {
      {"no folder", folder.path().toStdString() + "/missing", "STICK.dat",
       TrFormat("RecordWhySystem", {std::string(std::strerror(ENOENT))})},
      {"full", full.Path(), "STICK.dat", Tr("RecoverWhyTargetFull")},
      {"name refused", fat.Path(), "STICK é.dat", TrFormat("RecoverWhyNameRefused", {std::string("STICK é.dat")})},
  };
  ShowUnsavedScan();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder == fat.Path() && !fat.Skip().empty()) GTEST_SKIP() << fat.Skip();
    const std::string path = c.folder + "/" + c.name;
    const std::vector<std::string> before = Names(c.folder);
    AlertRecorder alerts;
    RecordWindowAlerts windowAlerts;
    Page().handlerChooseRecordPath = [&](const QString&) -> std::optional<QString> {
      return QString::fromStdString(path);
    };
    home->SaveScanBtEvent();
    // A FUSE folder's disk cannot be told: the user goes on.
    if (c.folder == fat.Path()) {
      QMessageBox* box = nullptr;
      ASSERT_TRUE(SpinUntil([&] { return (box = OpenMessageBox()) != nullptr; }));
      ASSERT_EQ(box->informativeText(), Tr("RecordToUnknownDisk"));
      for (QAbstractButton* button : box->buttons())
        if (button->text() == Tr("ContinueBt")) button->click();
    }
    ASSERT_TRUE(SpinUntil([&] { return !windowAlerts.texts.isEmpty(); }));
    EXPECT_EQ(windowAlerts.texts.front().remove(QChar(0x2060)).toStdString(),
              (TrFormat("保存扫描记录失败(%@)", {path}) + "\n" + c.reason).toStdString());
    // Told over the window the save was started from: the record window has closed.
    EXPECT_EQ(windowAlerts.windows.front(), Page().window());
    EXPECT_EQ(Names(c.folder), before);
  }
}

// As root acting for a user, a record to be saved over a file that user may not replace (another
// user's, in a shared folder with the sticky bit) is refused before anything is written, in words
// that name the file and the record rather than a read-only folder, and the save panel opens again;
// the user's own file in the same folder is replaced.
TEST_F(RecordFlows, AFileTheUserMayNotReplaceIsNamedAsSuch) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root acts for another user";
  constexpr uid_t kUser = 4100011;
  constexpr uid_t kOther = 4100012;
  QTemporaryDir scratch;
  ASSERT_EQ(::chmod(scratch.path().toLocal8Bit().constData(), 0755), 0);
  const std::string shared = scratch.path().toStdString() + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  auto fileOf = [&](const std::string& name, uid_t owner) {
    const std::string path = shared + "/" + name;
    std::ofstream(path) << "as it was";
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    return path;
  };
  const std::string others = fileOf("STICK.dat", kOther);
  const std::string own = fileOf("MINE.dat", kUser);
  ShowUnsavedScan();
  ActingForUser acting(kUser);
  ScopedEnvironment environment;
  environment.set("SUDO_UID", std::nullopt);  // PKEXEC_UID alone names the user
  for (const std::string& path : {others, own}) {
    SCOPED_TRACE(path);
    const bool refused = path == others;
    AlertRecorder alerts;
    RecordWindowAlerts windowAlerts;
    int panels = 0;
    Page().handlerChooseRecordPath = [&](const QString&) -> std::optional<QString> {
      if (++panels > 1) return std::nullopt;  // the panel opened again is cancelled
      return QString::fromStdString(path);
    };
    home->SaveScanBtEvent();
    if (refused) {
      QMessageBox* box = nullptr;
      ASSERT_TRUE(SpinUntil([&] { return (box = OpenMessageBox()) != nullptr; }));
      EXPECT_EQ(box->informativeText().remove(QChar(0x2060)), TrFormat("RecordNotReplaceable", {std::string("STICK.dat")}));
      ASSERT_EQ(box->buttons().size(), 1);
      EXPECT_EQ(box->buttons().front()->text(), Tr("ReSelectBt"));
      box->buttons().front()->click();
      EXPECT_TRUE(SpinUntil([&] { return panels == 2; }));
      SpinFor(std::chrono::milliseconds(50));
      EXPECT_TRUE(windowAlerts.texts.isEmpty()) << "no save was started";
    } else {
      ASSERT_TRUE(SpinUntil([&] { return !windowAlerts.texts.isEmpty(); }));
    }
    EXPECT_EQ(FileContents(path) == "as it was", refused);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, refused ? kOther : kUser);
  }
  EXPECT_EQ(Names(shared), (std::vector<std::string>{"MINE.dat", "STICK.dat"}));
}

// Quitting while files are being recovered says so and what quitting does to them, also through
// Ctrl+Q while the recovery window has the focus; the question about the scan record follows only
// when the user still wants to quit, the recovery then ends without leaving the folders it made for
// the file in progress, the process ending only after that, and once the recovery is over the
// usual question comes alone.
TEST_F(RecordFlows, QuitDuringARecoverySaysWhatBecomesOfIt) {
  TemporaryRuntime runtime;
  FakeScanService service(runtime);
  service.state->saveSteps = 1 << 30;  // the write goes on for as long as the test runs
  home->setEScanViewType(EScanViewScan);
  NSApplicationMenu menu([](LanguageId) {}, [this] { home->QuitApp(); });
  QMenuBar* bar = menu.CreateMenuBar(home->window());
  home->window()->show();
  bar->show();

  auto record = std::make_shared<NSDeepScanFileModel>();
  record->FileSize = 4096;
  record->Extname = "jpg";
  NSFileDataPtr file = NSFileData::CreateDeep(record, "/所有路径/jpg");
  file->setFileName("large.jpg");
  const QString target = folder.path() + "/target";
  ASSERT_TRUE(QDir().mkpath(target));
  NSRecvoeryFileWindow* recovery = Page().RecvoeryFileWindow();
  recovery->RecoveryFile({file}, target, disk, ESaveTypeKind);
  recovery->Show(home->window());
  ASSERT_TRUE(SpinUntil([&] {
    std::lock_guard lock(service.state->mutex);
    return !service.state->requests.empty();
  }));
  ASSERT_TRUE(Page().isRecovering());

  AlertRecorder alerts;
  alerts.answers = {1001};  // cancel
  recovery->activateWindow();
  QApplication::setActiveWindow(recovery);
  QTest::keyClick(recovery, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(alerts.keys, QStringList{"QuitStopsRecovery"});
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(Page().isRecovering());

  alerts.keys.clear();
  alerts.answers = {1000, 1001};  // quit, then quit without saving the record
  bool emptyAtExit = false;
  home->RecordFlows().handlerExit = [&] {
    ++exits;
    emptyAtExit = QDir(target).isEmpty();
  };
  home->QuitApp();
  EXPECT_EQ(alerts.keys, (QStringList{"QuitStopsRecovery", "是否将扫描记录保存后并且退出程序"}));
  EXPECT_FALSE(Page().isRecovering());
  ASSERT_TRUE(SpinUntil([&] { return exits == 1; }));
  EXPECT_TRUE(emptyAtExit);
  EXPECT_TRUE(QDir(target).isEmpty());
  alerts.keys.clear();
  alerts.answers = {1002};
  home->QuitApp();
  EXPECT_EQ(alerts.keys, QStringList{"是否将扫描记录保存后并且退出程序"});
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
}

TEST_F(RecordFlows, QuitOutsideTheResultsPageAsksPlainly) {
  AlertRecorder alerts;
  alerts.answers = {1001};
  home->QuitApp();
  EXPECT_EQ(alerts.keys, QStringList{"ExitApp"});
  EXPECT_EQ(exits, 0);
}

}  // namespace
