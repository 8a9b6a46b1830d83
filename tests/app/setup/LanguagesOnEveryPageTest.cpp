// The main window's pages and the recovery dialogs in every interface language, switched the
// way the menus switch them: no text is clipped, and the pages mirror for Arabic and Hebrew.
// Grabs in English, German, Japanese, Arabic and Russian go to MIRENDALE_SCREENSHOT_DIR for a
// look by eye.
#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "AppDelegate.h"
#include "BuiltService.h"
#include "ClippedTexts.h"
#include "DiskFixtures.h"
#include "FixtureImages.h"
#include "NSHomeWindowController.h"
#include "NSButton.h"
#include "NSDiskReadProbe.h"
#include "NSLanguage.h"
#include "NSRecvoeryFileWindow.h"
#include "NSScanFileView.h"
#include "QtTestLoop.h"
#include "ScriptedDeviceSource.h"
#include "ScreenshotFolder.h"
#include "XPCTestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kShotLanguages = {"en", "de", "ja", "ar", "ru"};

void Switch(NSHomeWindowController& home, LanguageId id) {
  ChangeLanguage(NSLanguage::shareInstance(), id, ShellServices::shared(), &home, nullptr);
  QApplication::processEvents();
}

void Shoot(QWidget* widget, const std::string& name, const std::string& code) {
  if (kShotLanguages.count(code))
    widget->grab().save(ScreenshotFolder() + QString::fromStdString("/" + name + "-" + code + ".png"));
}

// The open alert of the window, if any.
QMessageBox* OpenAlert(QWidget* window) {
  for (QMessageBox* box : window->findChildren<QMessageBox*>())
    if (box->isVisible()) return box;
  return nullptr;
}

// Clicks the alert's button of the key's text.
void Press(QMessageBox* alert, const char* key) {
  const QString title = QString::fromStdString(NSLanguage::shareInstance().Localized(key));
  for (QAbstractButton* button : alert->buttons()) {
    if (button->text() == title) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << key;
}

class LanguagesOnEveryPage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fat32 = UnpackFixtureImage("fat32");
    ASSERT_FALSE(fat32.empty());
    // A copy: the service does not follow a link out of the device folder.
    fs::copy_file(fat32, m_Devices.filePath("fat32.img").toStdString());
    UseBuiltService(m_Devices.path().toStdString());
    diskarbitration::DiskAppearance volume =
        MakeDisk("fat32.img", "msdos", "FAT32", "", static_cast<int64_t>(fs::file_size(fat32)));
    volume.description[diskarbitration::kDAVolumeType] = std::string("MS-DOS (FAT32)");
    m_Manager =
        std::make_unique<NSDiskManager>(std::make_unique<diskarbitration::ScriptedDeviceSource>(std::vector{volume}),
                                        std::make_shared<NSRawDeviceReadProbe>(m_Devices.path()));
    m_Home = std::make_unique<NSHomeWindowController>(*m_Manager);
    m_Home->SwitchDuration = 0;
    m_Home->window()->show();
  }
  void TearDown() override {
    if (m_Home) Switch(*m_Home, 0);
    m_Home.reset();
    ForgetBuiltService();
  }

  // The window in every language: nothing clipped; the large button at the left end for
  // right-to-left languages, at the right end otherwise.
  void CheckEveryLanguage(const std::string& page) {
    for (const LanguageFolder& folder : LanguageFolders()) {
      Switch(*m_Home, folder.id);
      const bool rtl = NSLanguage::shareInstance().Direction() == 1;
      EXPECT_EQ(ClippedTexts(m_Home->window()), "") << page << " in " << folder.code;
      const NSButton* main = m_Home->MainButton(m_Home->eScanViewType());
      EXPECT_EQ(main->x() < m_Home->window()->width() / 2, rtl) << page << " in " << folder.code;
      Shoot(m_Home->window(), page, folder.code);
    }
  }

  TemporaryRuntime m_Runtime;
  QTemporaryDir m_Devices;
  std::unique_ptr<NSDiskManager> m_Manager;
  std::unique_ptr<NSHomeWindowController> m_Home;
};

}  // namespace

TEST_F(LanguagesOnEveryPage, SetUpPagesResultsAndRecovery) {
  NSHomeWindowController& w = *m_Home;
  auto& page = static_cast<NSScanFileView&>(*w.ScanFileView());
  NSDiskItemView* tile = w.SelectScanDiskScrollView->SelectScanDiskView->DevicePartitionItem.value(0);
  ASSERT_NE(tile, nullptr);
  tile->SelectBt->click();
  CheckEveryLanguage("1-disks");
  w.NextBtEvent();
  CheckEveryLanguage("2-mode");
  w.NextBtEvent();
  CheckEveryLanguage("3-filetypes");

  w.ScanBtEvent();
  ASSERT_EQ(w.eScanViewType(), EScanViewScan);
  ASSERT_TRUE(SpinUntil([&] { return w.BackHomeBt->isVisibleTo(w.window()); }, std::chrono::seconds(90)));
  ASSERT_GT(page.ScanDataManager()->AllFileNum(), 0);
  page.FileListManager()->AddSelectFileList(page.ScanDataManager()->AllScanFileList());
  CheckEveryLanguage("4-results");

  // The recovery question, the running recovery and its end, in the languages of the grabs.
  const std::string target = QDir::tempPath().toStdString() + "/mirendale-languages-recovered";
  for (const LanguageFolder& folder : LanguageFolders()) {
    if (!kShotLanguages.count(folder.code)) continue;
    Switch(w, folder.id);
    page.ShowRecovery();
    QMessageBox* question = OpenAlert(w.window());
    ASSERT_NE(question, nullptr) << folder.code;
    ASSERT_NE(question->checkBox(), nullptr);
    EXPECT_EQ(question->checkBox()->text(),
              QString::fromStdString(NSLanguage::shareInstance().Localized("为每个文件创建对应的路径")));
    QApplication::processEvents();
    Shoot(question, "5-recover-question", folder.code);
    question->reject();

    fs::remove_all(target);
    fs::create_directories(target);
    page.CheckRecoveryTarget(QString::fromStdString(target), ESaveTypePath);
    // The temporary folder lies on none of the listed volumes: the page asks before going on.
    QMessageBox* unknown = OpenAlert(w.window());
    ASSERT_NE(unknown, nullptr) << folder.code;
    QApplication::processEvents();
    Shoot(unknown, "6-unknown-volume", folder.code);
    Press(unknown, "ContinueBt");
    ASSERT_TRUE(SpinUntil([&] { return page.CurrentRecvoeryFileWindow() != nullptr; }, std::chrono::seconds(5)))
        << folder.code;
    NSRecvoeryFileWindow* recovery = page.CurrentRecvoeryFileWindow();
    ASSERT_NE(recovery, nullptr) << folder.code;
    bool finished = false;
    recovery->handlerFinished = [&finished](int64_t, int64_t) { finished = true; };
    // A run of these few files may already have ended and opened its end alert, whose layout
    // settles over the next events: what counts is the window as it settles.
    std::string clipped;
    SpinUntil([&] { return (clipped = ClippedTexts(recovery)).empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(clipped, "") << folder.code;
    Shoot(recovery, "7-recovering", folder.code);
    ASSERT_TRUE(SpinUntil([&] { return finished; }, std::chrono::seconds(120))) << folder.code;
    QMessageBox* end = recovery->EndAlert();
    ASSERT_NE(end, nullptr) << folder.code;
    QApplication::processEvents();
    Shoot(end, "8-recovered", folder.code);
    Press(end, "关闭");
    recovery->CloseEvent();
    SpinUntil([&] { return page.CurrentRecvoeryFileWindow() == nullptr; }, std::chrono::seconds(5));
  }
  fs::remove_all(target);
}
