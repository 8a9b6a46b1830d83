// The results page through the real service on disks the test holds (a FUSE file system of its
// own whose reads wait until the test lets them go): a preview or a grid of thumbnails waits for
// as long as its service lives and shows once the disk answers; a preview whose service answers
// nothing says the disk or the service did not answer; a preview closed while its file is read
// reads no further piece of it; a scan of a disk that does not answer (its reads or its very open
// held) says so, and its stop says the disk did not answer; so does a recovery from such a disk.
// The service is never ended for a disk that is only slow.
#include "BuiltService.h"
#include "CarvingTestSupport.h"
#include "DeepScanRange.h"
#include "GatedImageFs.h"
#include "LocalizedText.h"
#include "NSAlert.h"
#include "NSFilePreviewManager.h"
#include "NSFileThumbPreView.h"
#include "NSFileThumbnailsManager.h"
#include "NSLanguage.h"
#include "NSPreViewImage.h"
#include "NSPreviewWindows.h"
#include "NSRecvoeryFileWindow.h"
#include "NSScanFileView.h"
#include "QtPreviewImageCodec.h"
#include "QtTestLoop.h"
#include "ScanProgressTexts.h"
#include "ServiceProcesses.h"
#include "XPCTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kPictureEvery = 1 << 20;
constexpr int kPictures = 12;
constexpr int64_t kDiskBytes = kPictures * kPictureEvery;
// Long enough for a sanitized service to start and answer whether it lives, so that only a
// service that answers nothing is taken for hung.
constexpr std::chrono::milliseconds kAnswerLimit{4000};
constexpr auto kWait = std::chrono::seconds(120);

fs::path ServiceExecutable() { return fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan"); }

QMessageBox* OpenAlert() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

class HeldDiskPage : public testing::Test {
 protected:
  void SetUp() override {
    // A picture at the start of every mebibyte.
    const std::vector<uint8_t> pictures = RepeatedImage(ReadSample("sample.png"), kPictureEvery, kDiskBytes);
    // The file system's threads read the environment: set before they start, undone once they
    // are gone.
    const std::string folder = runtime.path() + "/disks";
    UseBuiltService(folder);
    disks = std::make_unique<GatedImageFs>(
        folder, std::map<std::string, std::vector<uint8_t>>{{"disk.img", pictures}, {"held.img", pictures}});
    if (!disks->Mounted()) GTEST_SKIP() << "cannot mount a FUSE file system";
    NSFilePreviewManager::shareInstance().setServiceAnswerLimit(kAnswerLimit);
    manager = NSPreViewFileListManager::Create();
    page = std::make_unique<NSScanFileView>(nullptr, manager);
    page->resize(1100, 700);
    page->show();
    page->handlerScanEnd = [this] { ++scanEnds; };
  }
  void TearDown() override {
    while (QMessageBox* box = OpenAlert()) box->done(0);
    page.reset();
    // The services this test started: a stopped or held one would keep the disks mounted.
    for (pid_t left : ServiceProcesses(ServiceExecutable())) ::kill(left, SIGKILL);
    disks.reset();
    ForgetBuiltService();
  }

  static NSDiskModelPtr Disk(const std::string& name) {
    diskarbitration::DADescription description;
    description[diskarbitration::kDAMediaBSDName] = name;
    description[diskarbitration::kDAMediaSize] = kDiskBytes;
    return NSDiskModel::Create(description);
  }
  static NSFileTypeKeyList ImageGroup() {
    return std::make_shared<std::vector<std::string>>(std::vector<std::string>{"IMAGE"});
  }

  // A deep scan of the free disk, to its end: a found picture at the start of every mebibyte.
  void ScanTheDisk() {
    page->DeepScanDisk(Disk("disk.img"), ImageGroup(), 0, 0);
    ASSERT_TRUE(SpinUntil([&] { return scanEnds > 0; }, kWait)) << "scan did not end";
    ASSERT_EQ(page->ScanDataManager()->AllFileNum(), kPictures);
  }

  TemporaryRuntime runtime;  // holds the disks' folder
  std::unique_ptr<GatedImageFs> disks;
  std::shared_ptr<NSPreViewFileListManager> manager;
  std::unique_ptr<NSScanFileView> page;
  int scanEnds = 0;
};

struct PreviewCase {
  const char* label;
  bool serviceStopped;  // else the disk holds the read for three times the answer limit
};

class HeldDiskPreview : public HeldDiskPage, public testing::WithParamInterface<PreviewCase> {};

TEST_P(HeldDiskPreview, WaitsWhileTheServiceLivesAndNamesTheCauseWhenItDoesNot) {
  const PreviewCase& c = GetParam();
  ScanTheDisk();
  const std::vector<pid_t> running = ServiceProcesses(ServiceExecutable());
  ASSERT_EQ(running.size(), 1u);
  disks->HoldFrom("disk.img", 0);
  if (c.serviceStopped) ::kill(running.front(), SIGSTOP);
  page->PreviewWindows().PreviewEvent(page->ScanDataManager()->AllScanFileList().front(), Disk("disk.img"));
  auto* window = qobject_cast<NSPreViewImage*>(page->PreviewWindows().OpenPreview());
  ASSERT_NE(window, nullptr);
  const auto loading = [window] { return window->LoadingText()->text() == Tr("Loading"); };
  if (c.serviceStopped) {
    ASSERT_TRUE(SpinUntil([&] { return !loading(); }, kWait));
    EXPECT_EQ(window->LoadingText()->text(), Tr("PreviewNoAnswer"));
    EXPECT_NE(Tr("PreviewNoAnswer"), "PreviewNoAnswer");
    return;
  }
  ASSERT_TRUE(SpinUntil([&] { return disks->Waiting("disk.img") > 0; }, kWait));
  SpinFor(3 * kAnswerLimit);
  // Still waiting, and saying why.
  EXPECT_EQ(window->LoadingText()->text(), Tr("ScanDiskNotAnswering"));
  EXPECT_EQ(ServiceProcesses(ServiceExecutable()), running) << "a service that answers is never ended";
  disks->Open();
  ASSERT_TRUE(SpinUntil([&] { return !window->PreViewImage()->pixmap().isNull(); }, kWait))
      << window->LoadingText()->text().toStdString();
  EXPECT_NE(window->LoadingText()->text(), Tr("FileIsNoExists"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldDiskPreview,
                         testing::Values(PreviewCase{"DiskHeldThreeLimitsThenLetGo", false},
                                         PreviewCase{"ServiceAnswersNothing", true}),
                         [](const testing::TestParamInfo<PreviewCase>& info) { return info.param.label; });

TEST_F(HeldDiskPage, TenThumbnailsHeldPastTheLimitAllShowOnceTheDiskAnswersWithoutShowingTheGridAgain) {
  NSFileThumbPreView* grid = page->FileThumbPreView();
  // Nothing is asked for before the disk is held.
  grid->setPumpRunning(false);
  // The grid's own client, with the test's answer limit.
  grid->setThumbnailRequestMaker([] {
    std::shared_ptr<NSFileThumbnailsManager> client = NSFileThumbnailsManager::Create();
    client->setServiceAnswerLimit(kAnswerLimit);
    return ThumbnailRequest([client](const NSFileDataPtr& file, const FileRequestVolume& volume,
                                     FileImageHandler handler, FileUnansweredHandler unanswered,
                                     FileUnansweredHandler serviceEnded) {
      client->ThumbnailPreview(file, volume, std::move(handler), std::move(unanswered), std::move(serviceEnded));
    });
  });
  ScanTheDisk();
  const std::vector<pid_t> running = ServiceProcesses(ServiceExecutable());
  ASSERT_EQ(running.size(), 1u);
  disks->HoldFrom("disk.img", 0);
  page->setPreViewMode(0);
  grid->setPumpRunning(true);
  ASSERT_TRUE(SpinUntil([&] { return grid->VisibleTiles().size() == static_cast<size_t>(kPictures); }));
  ASSERT_TRUE(SpinUntil([&] { return disks->Waiting("disk.img") > 0; }, kWait));
  SpinFor(2 * kAnswerLimit);
  EXPECT_EQ(ServiceProcesses(ServiceExecutable()), running) << "a service that answers is never ended";
  for (const auto& [index, tile] : grid->VisibleTiles()) {
    EXPECT_FALSE(tile->isShowingThumbnail()) << index;
    EXPECT_FALSE(tile->FileData()->isDamaged()) << index << ": no answer is not a file without a thumbnail";
  }
  disks->Open();
  const auto shown = [grid] {
    for (const auto& [index, tile] : grid->VisibleTiles())
      if (!tile->isShowingThumbnail()) return false;
    return true;
  };
  EXPECT_TRUE(SpinUntil(shown, kWait));
}

TEST_F(HeldDiskPage, AClosedPreviewReadsNoFurtherPieceOfItsFile) {
  // The shared preview client connects to this test's service, not to one an earlier test ended.
  NSFilePreviewManager::shareInstance().InitXPC();
  // A carved file over most of the disk: its preview reads it a mebibyte at a time. (Of a
  // picture only its own bytes are read, the first picture's here: a text is read whole.)
  constexpr int64_t kPiece = 1 << 20;
  auto record = DeepScanRange("disk.img", 0, 8 * kPiece, kPiece);
  record->Extname = "txt";
  NSFileDataPtr file = NSFileData::CreateDeep(record, NSFileData::DeepFolderPath(0, "txt"));
  file->setFileName("large.txt");
  disks->HoldFrom("disk.img", 3 * kPiece);
  page->PreviewWindows().PreviewEvent(file, Disk("disk.img"));
  ASSERT_TRUE(SpinUntil([&] { return disks->Waiting("disk.img") > 0; }, kWait));
  const int further = disks->ReadsFrom("disk.img", 6 * kPiece);

  page->PreviewWindows().ClosePreView();
  // Room for the service to learn the window's connection has closed.
  SpinFor(kAnswerLimit);
  // The read waiting goes through; a read going on would ask for the pieces two further on.
  disks->Open();
  EXPECT_FALSE(SpinUntil([&] { return disks->ReadsFrom("disk.img", 6 * kPiece) > further; }, 2 * kAnswerLimit))
      << "the service read on for a closed preview";
}

struct SilentDiskCase {
  const char* label;
  bool openHeld;  // else its reads are held from the first byte
};

class SilentDiskScan : public HeldDiskPage, public testing::WithParamInterface<SilentDiskCase> {};

TEST_P(SilentDiskScan, SaysTheDiskIsNotAnsweringAndItsStopSaysTheDiskDidNotAnswer) {
  // Listed before the disk is held: only the service waits at the gate.
  const NSDiskModelPtr disk = Disk("held.img");
  if (GetParam().openHeld)
    disks->HoldOpens("held.img");
  else
    disks->HoldFrom("held.img", 0);
  page->DeepScanDisk(disk, ImageGroup(), 0, 0);
  page->ScanDataManager()->setServiceAnswerLimit(kAnswerLimit);
  ASSERT_TRUE(SpinUntil([&] { return disks->Waiting("held.img") > 0; }, kWait));
  const std::vector<pid_t> running = ServiceProcesses(ServiceExecutable());
  const QString notAnswering = Tr("ScanDiskNotAnswering");
  EXPECT_NE(notAnswering, "ScanDiskNotAnswering");
  EXPECT_FALSE(page->PrgressText()->text().contains(notAnswering));
  ASSERT_TRUE(SpinUntil([&] { return page->PrgressText()->text().contains(notAnswering); }, kWait))
      << page->PrgressText()->text().toStdString();
  EXPECT_EQ(ServiceProcesses(ServiceExecutable()), running) << "the service answers: it is not ended";

  page->StopScanBtEvent();
  QMessageBox* question = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return (question = OpenAlert()) != nullptr; }));
  QAbstractButton* stop = nullptr;
  for (QAbstractButton* button : question->buttons())
    if (button->text() == Tr("停止")) stop = button;
  ASSERT_NE(stop, nullptr);
  const QString asked = question->informativeText();
  stop->click();
  QString told;
  EXPECT_TRUE(SpinUntil([&] {
    QMessageBox* box = OpenAlert();
    told = box ? box->informativeText() : QString();
    return !told.isEmpty() && told != asked;
  }));
  EXPECT_EQ(told, Tr("ScanStoppedDiskNoAnswer"));
  EXPECT_NE(Tr("ScanStoppedDiskNoAnswer"), "ScanStoppedDiskNoAnswer");
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentDiskScan,
                         testing::Values(SilentDiskCase{"ReadsHeld", false}, SilentDiskCase{"OpenHeld", true}),
                         [](const testing::TestParamInfo<SilentDiskCase>& info) { return info.param.label; });

class SilentDiskSave : public HeldDiskPage, public testing::WithParamInterface<SilentDiskCase> {};

// The recovery window says on its progress line that the disk is not answering once its saves have
// waited past the answer limit, and its stop says the disk did not answer, blaming no file.
TEST_P(SilentDiskSave, SaysTheDiskIsNotAnsweringAndItsStopSaysTheDiskDidNotAnswer) {
  ScanTheDisk();
  const NSFileList files = page->ScanDataManager()->AllScanFileList();
  const std::string target = runtime.path() + "/saved";
  ASSERT_TRUE(fs::create_directory(target));
  if (GetParam().openHeld)
    disks->HoldOpens("disk.img");
  else
    disks->HoldFrom("disk.img", 0);
  NSRecvoeryFileWindow window;
  window.serviceAnswerLimit = kAnswerLimit;
  std::optional<std::pair<int64_t, int64_t>> counts;
  window.handlerFinished = [&counts](int64_t saved, int64_t failed) { counts = {saved, failed}; };
  window.RecoveryFile(files, QString::fromStdString(target), Disk("disk.img"), ESaveTypeFolder);
  window.Show(page.get());
  ASSERT_TRUE(SpinUntil([&] { return disks->Waiting("disk.img") > 0; }, kWait));
  const QString notAnswering = Tr("ScanDiskNotAnswering");
  QLabel* line = window.RecoverFileNameText();
  EXPECT_FALSE(line->text().contains(notAnswering));
  ASSERT_TRUE(SpinUntil([&] { return line->text().contains(notAnswering); }, kWait)) << line->text().toStdString();
  // The whole message, in every language.
  const LanguageId before = NSLanguage::shareInstance().Language();
  for (const LanguageFolder& folder : LanguageFolders()) {
    NSLanguage::shareInstance().setLanguage(folder.id);
    window.UpdateLanguage();
    EXPECT_TRUE(line->text().contains(Tr("ScanDiskNotAnswering"))) << folder.code << ": " << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << folder.code;
  }
  NSLanguage::shareInstance().setLanguage(before);
  window.UpdateLanguage();

  window.StopRecoveryBtEvent();
  ASSERT_TRUE(SpinUntil([&] { return window.EndAlert() != nullptr; }, kWait));
  const QString told = window.EndAlert()->informativeText();
  EXPECT_TRUE(told.contains(Tr("RecoverWhyDiskNoAnswer"))) << told.toStdString();
  EXPECT_NE(Tr("RecoverWhyDiskNoAnswer"), "RecoverWhyDiskNoAnswer");
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ(counts->second, 0) << "the files the disk kept are stopped, not failed";
  disks->Open();
  window.EndAlert()->done(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentDiskSave,
                         testing::Values(SilentDiskCase{"ReadsHeld", false}, SilentDiskCase{"OpenHeld", true}),
                         [](const testing::TestParamInfo<SilentDiskCase>& info) { return info.param.label; });

// While the disk does not answer, the progress line shows the whole message in every language at
// the narrowest the results page gets (the main window's least width, 1000, less the margins around
// the page), the figures giving way rather than the message, clear of the time remaining, which
// shows no estimate: nothing moves, so there is no rate to go by.
TEST_F(HeldDiskPage, TheWholeDiskMessageShowsInEveryLanguageAndTheTimeLeftHasNoEstimate) {
  constexpr int kNarrowestPage = 1000 - 30;
  page->resize(kNarrowestPage, 700);
  disks->HoldFrom("held.img", kDiskBytes / 2);
  page->DeepScanDisk(Disk("held.img"), ImageGroup(), 0, 0);
  page->ScanDataManager()->setServiceAnswerLimit(kAnswerLimit);
  QLabel* line = page->PrgressText();
  QLabel* time = page->ScanTimeText();
  ASSERT_TRUE(SpinUntil([&] { return line->text().contains(Tr("ScanDiskNotAnswering")); }, kWait))
      << line->text().toStdString();
  SpinFor(std::chrono::milliseconds(1100));  // a tick of the countdown while the disk is silent
  EXPECT_EQ(time->text().toStdString(), ScanCountdownText(TrText("ScanTimeText2"), kNoEstimate));
  const LanguageId before = NSLanguage::shareInstance().Language();
  for (const LanguageFolder& folder : LanguageFolders()) {
    NSLanguage::shareInstance().setLanguage(folder.id);
    page->UpdateLanguage();
    const QString message = Tr("ScanDiskNotAnswering");
    EXPECT_TRUE(line->text().contains(message)) << folder.code << ": " << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << folder.code;
    EXPECT_FALSE(line->geometry().intersects(time->geometry())) << folder.code;
    EXPECT_EQ(time->text().toStdString(), ScanCountdownText(TrText("ScanTimeText2"), kNoEstimate)) << folder.code;
    EXPECT_LE(time->fontMetrics().horizontalAdvance(time->text()), time->width()) << folder.code;
  }
  NSLanguage::shareInstance().setLanguage(before);
  page->UpdateLanguage();
  disks->Open();
}

}  // namespace
