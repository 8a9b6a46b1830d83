// Every small window renders at its designed size with no clipped text, in every interface
// language. With MIRENDALE_SCREENSHOT_DIR set the grabs are kept there as PNG files.

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QSet>

#include <algorithm>

#include "FakeKext.h"
#include "SettingsTestSupport.h"
#include "NSGuideWindowController.h"
#include "NSKextManager.h"
#include "NSKextWindow.h"
#include "NSSetWindow.h"
#include "NSWindowsAbout.h"
#include "ShellGuiSupport.h"

namespace {

struct Shot {
  const char* name;
  std::function<NSWindowController*()> controller;
  // The designed content size; an empty width means "at least the minimum".
  QSize size;
};

void CheckWindow(NSWindowController& controller, const QSize& size, const std::string& name) {
  controller.showWindow(nullptr);
  // A shared window may have loaded in the other language; a language change relabels it.
  if (auto* about = dynamic_cast<NSWindowsAbout*>(&controller)) about->UpdateLanguage();
  if (auto* kext = dynamic_cast<NSKextWindow*>(&controller)) kext->UpdateLanguage();
  NSSmallWindow* window = controller.window();
  QApplication::processEvents();
  const QSize content = window->contentView()->size();
  if (size.width() > 0) EXPECT_EQ(content, size) << name;
  else EXPECT_GE(content.width(), -size.width()) << name;
  EXPECT_EQ(content.height(), size.height()) << name;
  EXPECT_EQ(window->height(), size.height() + NSSmallWindow::kTitleBarHeight) << name;
  EXPECT_EQ(ClippedTexts(window), "") << name;
  const QPixmap grab = window->grab();
  EXPECT_EQ(grab.deviceIndependentSize().toSize(), window->size()) << name;
  // Something was drawn: white cards on the light background, and texts.
  const QImage image = grab.toImage().convertToFormat(QImage::Format_RGB32);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  }
  EXPECT_TRUE(colours.contains(QColor(Qt::white).rgb())) << name;
  EXPECT_TRUE(colours.contains(QColor(0xee, 0xf3, 0xf7).rgb())) << name;
  EXPECT_GT(colours.size(), 20) << name;
  const QByteArray folder = qgetenv("MIRENDALE_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    QDir().mkpath(QString::fromUtf8(folder));
    grab.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
  }
  window->close();
}

}  // namespace

class ScreenshotTest : public ::testing::TestWithParam<LanguageId> {
 protected:
  void SetUp() override { UseLanguage(GetParam()); }
  void TearDown() override { UseLanguage(0); }
  std::string Name(const char* window) const {
    return std::string(window) + "-" + LanguageFolderCode(GetParam()).value_or("en");
  }

  TemporaryFolder m_Folder;
  foundation::NSUserDefaults m_Defaults{m_Folder.file("defaults.plist")};
};

TEST_P(ScreenshotTest, SettingsWindow) {
  Configuration configuration(TestConfigurationSources(m_Defaults, m_Folder));
  NSKextManager kext(std::make_shared<iokit::KextSystem>(), std::make_shared<fake_kext::Host>(m_Folder.file("kext")));
  NSSetWindow settings(configuration, kext);
  CheckWindow(settings, QSize(-450, NSSetWindow::kContentHeight), Name("settings"));
  // The panel holds the widest text with its margins, and the window the panel.
  const int contentW = settings.ContentView->width();
  EXPECT_EQ(settings.window()->contentView()->width(), settings.SwitchView->width() + 10 + 10 + contentW + 10);
}

TEST_P(ScreenshotTest, AboutWindow) {
  CheckWindow(NSWindowsAbout::shareInstance(), QSize(NSWindowsAbout::kContentWidth, NSWindowsAbout::kContentHeight),
              Name("about"));
  NSWindowsAbout& about = NSWindowsAbout::shareInstance();
  EXPECT_EQ(about.AppName->height(), 22);
  // The symbol and the name stay centred together, the name left of the symbol in Arabic.
  const int left = std::min(about.Logo->x(), about.AppName->x());
  const int right = std::max(about.Logo->geometry().right(), about.AppName->geometry().right());
  EXPECT_NEAR(left + right, about.ContentView->width(), 3);
  EXPECT_EQ(about.AppName->x() < about.Logo->x(), NSLanguage::shareInstance().Direction() == 1);
}

TEST_P(ScreenshotTest, KextGuideWindow) {
  CheckWindow(NSKextWindow::shareInstance(), QSize(NSKextWindow::kContentWidth, NSKextWindow::kContentHeight),
              Name("kext-guide"));
}

TEST_P(ScreenshotTest, FirstChoiceWindow) {
  NSGuideWindowController guide;
  CheckWindow(guide, QSize(560, 260), Name("first-choice"));
}

std::vector<LanguageId> EveryLanguage() {
  std::vector<LanguageId> ids;
  for (const LanguageFolder& folder : LanguageFolders()) ids.push_back(folder.id);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotTest, ::testing::ValuesIn(EveryLanguage()), [](const auto& info) {
  std::string code = LanguageFolderCode(info.param).value_or("en");
  std::replace(code.begin(), code.end(), '-', '_');
  return code;
});
