/*
 * Drives the shell's windows and menus by clicking their buttons and actions, then reads back
 * labels, geometry and stored settings. The interface language is shared by the whole process:
 * UseLanguage or a menu item sets it, and menus and loaded windows take it up, so the tests go
 * back to English. Hand-offs to a browser or file manager go through a replaceable opener or a
 * fake xdg-open script, and TakeShownAlert collects what the user was told. Alerts must be taken
 * before the next click, as that helper expects at most one to be visible.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <algorithm>
#include <filesystem>

#include "FakeKext.h"
#include "HandOff.h"
#include "AppDelegate.h"
#include "SettingsTestSupport.h"
#include "LanguageMenu.h"
#include "LocalizedText.h"
#include "NSApplicationMenu.h"
#include "NSHeadView.h"
#include "NSHomeWindowMenuView.h"
#include "NSKextManager.h"
#include "NSKextWindow.h"
#include "NSSetWindow.h"
#include "NSWindowsAbout.h"
#include "ShellGuiSupport.h"

// Members are built in this order because the defaults file and the fake host's root lie in
// m_Folder, which must exist first and is destroyed last.
class SetWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { UseLanguage(0); }
  ConfigurationSources Sources() { return TestConfigurationSources(m_Defaults, m_Folder); }

  TemporaryFolder m_Folder;
  foundation::NSUserDefaults m_Defaults{m_Folder.file("defaults.plist")};
  std::shared_ptr<fake_kext::Host> m_Host = std::make_shared<fake_kext::Host>(m_Folder.file("kext"));
  NSKextManager m_Kext{std::make_shared<iokit::KextSystem>(), m_Host};
};

TEST_F(SetWindowTest, EveryClickStoresItsOptionAtOnce) {
  Configuration configuration(Sources());
  NSSetWindow settings(configuration, m_Kext);
  EXPECT_FALSE(settings.isWindowLoaded());
  settings.showWindow(nullptr);
  ASSERT_TRUE(settings.isWindowLoaded());
  // The four options start out on, so one click turns each off; a box that starts off would flip
  // the wrong way and the readings below would fail.
  for (NSButton* box : {settings.ScanOtherTypeBt, settings.ShowThumbnailBt, settings.KextScanBt,
                        settings.ScanSaveRecordBt}) {
    EXPECT_TRUE(box->isChecked());
    box->click();
  }
  EXPECT_FALSE(configuration.isScanOtherType());
  EXPECT_FALSE(configuration.isShowThumbnail());
  EXPECT_FALSE(m_Kext.isKextScan());
  EXPECT_FALSE(configuration.isScanSaveRecord());
  // The scan option is kept by the kext manager's host, not by Configuration. at() throws if the
  // click stored nothing, so a missing key is not taken for false.
  EXPECT_FALSE(m_Host->values.at("KextScan"));

  // Stored, not just shown: a new settings object of the same defaults reads them back.
  m_Defaults.synchronize();
  foundation::NSUserDefaults reread(m_Folder.file("defaults.plist"));
  ConfigurationSources sources = Sources();
  // Without this the new Configuration would read the fixture's m_Defaults and prove nothing about
  // the file.
  sources.defaults = &reread;
  Configuration again(sources);
  EXPECT_FALSE(again.isScanOtherType());
  EXPECT_FALSE(again.isShowThumbnail());
  EXPECT_FALSE(again.isScanSaveRecord());

  settings.DefaultBt->click();
  EXPECT_TRUE(configuration.isScanOtherType());
  EXPECT_TRUE(configuration.isShowThumbnail());
  EXPECT_TRUE(m_Kext.isKextScan());
  EXPECT_TRUE(configuration.isScanSaveRecord());
  for (NSButton* box : {settings.ScanOtherTypeBt, settings.ShowThumbnailBt, settings.KextScanBt,
                        settings.ScanSaveRecordBt}) {
    EXPECT_TRUE(box->isChecked());
  }
  settings.OKBt->click();
  EXPECT_FALSE(settings.window()->isVisible());
}

TEST_F(SetWindowTest, ShortTextsKeepTheMinimumWidthsAndRightToLeftMirrors) {
  Configuration configuration(Sources());
  NSSetWindow settings(configuration, m_Kext);
  settings.showWindow(nullptr);
  const QWidget* content = settings.window()->contentView();
  EXPECT_EQ(settings.SwitchView->x(), 10);
  EXPECT_EQ(settings.SwitchView->width(), 120);
  EXPECT_EQ(settings.ContentView->x(), 140);
  EXPECT_EQ(content->height(), NSSetWindow::kContentHeight);
  const int width = content->width();
  // Left margin, switch column and gap put the content at 10 + 120 + 10 = 140; the right margin of
  // 10 completes the width.
  EXPECT_EQ(width, 120 + 10 + 10 + settings.ContentView->width() + 10);
  EXPECT_EQ(settings.OKBt->geometry().right() + 1, width - 10);
  EXPECT_EQ(settings.ScanOtherTypeBt->imagePosition(), NSButton::ImageLeft);
  EXPECT_EQ(settings.window()->windowButtons()->x(), 12);

  UseLanguage(7);
  // The open window is told of the new language directly, as no menu does it in this test.
  settings.UpdateLanguage();
  EXPECT_EQ(settings.ContentView->x(), 10);
  EXPECT_EQ(settings.SwitchView->x(), settings.ContentView->geometry().right() + 1 + 10);
  EXPECT_EQ(settings.OKBt->x(), 10);
  EXPECT_EQ(settings.DefaultBt->geometry().right(), settings.ContentView->geometry().right());
  EXPECT_EQ(settings.ScanOtherTypeBt->imagePosition(), NSButton::ImageRight);
  // The window buttons change sides as well: 12 from the left edge before, now starting 66 from
  // the right one.
  EXPECT_EQ(settings.window()->windowButtons()->x(), settings.window()->width() - 66);
  EXPECT_EQ(settings.window()->windowTitle(), "الإعدادات المتقدمة");
  UseLanguage(0);
}

TEST(LanguageMenuTable, TicksAndNames) {
  EXPECT_EQ(LanguageMenuEntries().size(), 24u);
  EXPECT_EQ(TickedLanguageEntry(5), 5);
  // Ids 12 and 99 fall back to the follow-system entry instead of leaving the menu without a tick.
  EXPECT_EQ(TickedLanguageEntry(12), kLanguageFollowSystem);
  EXPECT_EQ(TickedLanguageEntry(99), kLanguageFollowSystem);
  EXPECT_EQ(TickedLanguageEntry(kLanguageFollowSystem), kLanguageFollowSystem);
  const auto& entries = LanguageMenuEntries();
  const auto german = std::find_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.id == 5; });
  ASSERT_NE(german, entries.end());
  EXPECT_STREQ(german->title, "Deutsch");
}

// The home menu and the application menu, both alive as in the running application.
class LanguageSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseLanguage(0);
    m_Bar.resize(900, 45);
    m_Menu = new NSHomeWindowMenuView(900, 0, 45, &m_Bar);
    // Takes the main window's place and counts how often a switch is passed on to it.
    m_Menu->handlerUpdateLanguage = [this] { ++m_MainWindowRelabels; };
    m_Delegate.Menu();
    m_Delegate.UpdateLanguage();
    m_Bar.show();
  }
  void TearDown() override { UseLanguage(0); }
  QAction* LanguageItem(LanguageId id) { return m_Menu->MenuLanguage().item(id); }

  QWidget m_Bar;
  NSHomeWindowMenuView* m_Menu = nullptr;
  AppDelegate m_Delegate;
  int m_MainWindowRelabels = 0;
};

TEST_F(LanguageSwitchTest, HomeMenuSwitchesAndRelabelsEverything) {
  NSWindowsAbout::shareInstance().Show(nullptr);
  EXPECT_EQ(m_Menu->MenuItemSet->text(), "Advanced Settings");
  EXPECT_TRUE(LanguageItem(0)->isChecked());

  LanguageItem(1)->trigger();
  EXPECT_EQ(NSLanguage::shareInstance().Language(), 1);
  EXPECT_EQ(m_MainWindowRelabels, 1);
  EXPECT_TRUE(LanguageItem(1)->isChecked());
  EXPECT_FALSE(LanguageItem(0)->isChecked());
  EXPECT_EQ(m_Menu->MenuItemSet->text(), "高级设置");
  // The other menu and the loaded About window follow.
  NSApplicationMenu& app = m_Delegate.Menu();
  EXPECT_EQ(app.Set->text(), "高级设置");
  EXPECT_TRUE(app.Languages().item(1)->isChecked());
  EXPECT_EQ(NSWindowsAbout::shareInstance().window()->windowTitle(), "关于我们");

  // Picking the language in use does nothing at all.
  LanguageItem(1)->trigger();
  EXPECT_EQ(m_MainWindowRelabels, 1);
  EXPECT_TRUE(LanguageItem(1)->isChecked());
  // The About window is a shared instance that outlives the test, so it is closed here.
  NSWindowsAbout::shareInstance().window()->close();
}

TEST_F(LanguageSwitchTest, ApplicationMenuSwitchRelabelsTheHomeMenu) {
  NSApplicationMenu& app = m_Delegate.Menu();
  app.Languages().item(7)->trigger();
  EXPECT_EQ(NSLanguage::shareInstance().Language(), 7);
  // Id 7 is Arabic; choosing it also turns the layout direction of the whole application.
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(app.Set->text(), "الإعدادات المتقدمة");
  EXPECT_EQ(m_Menu->MenuItemSet->text(), "الإعدادات المتقدمة");
  EXPECT_TRUE(LanguageItem(7)->isChecked());
  // Right to left the symbol sits at the left edge and the separator 10 points right of it.
  EXPECT_EQ(m_Menu->MenuIcon->x(), 5);
  EXPECT_EQ(m_Menu->Line->x(), 5 + m_Menu->MenuIcon->width() + 10);
  // The button has to move with the symbol, since it is what opens the menu there.
  EXPECT_EQ(m_Menu->PopUpBt->pos(), m_Menu->MenuIcon->pos());

  app.Languages().item(kLanguageFollowSystem)->trigger();
  EXPECT_EQ(NSLanguage::shareInstance().Language(), kLanguageFollowSystem);
  EXPECT_TRUE(LanguageItem(kLanguageFollowSystem)->isChecked());
  EXPECT_TRUE(app.Languages().item(kLanguageFollowSystem)->isChecked());
}

TEST_F(LanguageSwitchTest, QtOwnDialogsSpeakTheInterfaceLanguage) {
  // Asks Qt's translators for a text of its own file dialog, which shows the loaded translation
  // without opening a dialog.
  auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:").toStdString(); };
  ASSERT_EQ(lookIn(), "Look in:");
  struct Case {
    LanguageId id;
    const char* lookIn;
  };
  // German and Arabic from the home menu, Chinese with its own Qt name, back to English.
  for (const Case& c : {Case{5, "Suchen in:"}, Case{7, "اعثر في:"}, Case{1, "查找范围："}, Case{0, "Look in:"}}) {
    LanguageItem(c.id)->trigger();
    EXPECT_EQ(lookIn(), c.lookIn) << c.id;
  }
  m_Delegate.Menu().Languages().item(5)->trigger();
  EXPECT_EQ(lookIn(), "Suchen in:");
  // A language Qt has no translation for leaves Qt's windows in English, not in the last language.
  m_Delegate.Menu().Languages().item(19)->trigger();
  EXPECT_EQ(lookIn(), "Look in:");
}

// The one alert shown, closed and gone once its texts are taken.
static std::pair<QString, QString> TakeShownAlert() {
  QMessageBox* shown = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* alert = qobject_cast<QMessageBox*>(widget); alert != nullptr && alert->isVisible()) {
      EXPECT_EQ(shown, nullptr) << "more than one alert";
      shown = alert;
    }
  }
  if (shown == nullptr) return {};
  std::pair<QString, QString> texts{shown->text(), shown->informativeText()};
  // The texts are copies by now, since closing the alert leads to its deletion.
  shown->done(0);
  // A deletion asked for with deleteLater waits for the event loop; sending it now keeps this
  // alert out of the next search.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return texts;
}

TEST_F(LanguageSwitchTest, HandOffsThatOpenNothingSayWhatToOpenByHand) {
  std::vector<QUrl> asked;
  bool opens = false;
  // Started, but finding nothing to open the address with: told later, as xdg-open tells it.
  bool startsButFails = false;
  // There are three outcomes: false for nothing started, true for opened, and true with notOpened
  // called for a program that started and failed.
  const DesktopOpener opener = [&](const QUrl& url, const std::function<void()>& notOpened) {
    asked.push_back(url);
    if (opens && startsButFails) notOpened();
    return opens;
  };
  NSHeadView head(QRect(0, 0, 300, 45), &m_Bar);
  m_Menu->openUrl = opener;
  m_Delegate.Menu().openUrl = opener;
  head.openUrl = opener;
  struct Case {
    const char* what;
    std::function<void()> click;
  };
  const Case cases[] = {{"home menu privacy", [&] { m_Menu->MenuItemPrivacy->trigger(); }},
                        {"home menu help", [&] { m_Menu->MenuItemTutorial->trigger(); }},
                        {"application menu help", [&] { m_Delegate.Menu().UseHelp->trigger(); }},
                        {"application menu privacy", [&] { m_Delegate.Menu().PrivacyAgreement->trigger(); }},
                        {"support button", [&] { head.ServiceBt->click(); }}};
  for (const Case& c : cases) {
    asked.clear();
    opens = true;
    startsButFails = false;
    c.click();
    ASSERT_EQ(asked.size(), 1u) << c.what;
    // A page that opened must bring no alert; an empty pair stands for none.
    EXPECT_TRUE(TakeShownAlert().first.isEmpty()) << c.what;
    // Both kinds of failure give the same text: with starts false the opener returns false, with
    // starts true it returns true but has called notOpened.
    for (const bool starts : {false, true}) {
      opens = starts;
      startsButFails = starts;
      c.click();
      const auto [message, where] = TakeShownAlert();
      EXPECT_EQ(message, "No browser could be opened. The page is at:") << c.what << " started " << starts;
      EXPECT_EQ(where, asked.back().toString()) << c.what << " started " << starts;
    }
  }
  opens = false;
  startsButFails = false;

  // A folder, in a right-to-left language: the path stays one left-to-right run.
  LanguageItem(7)->trigger();
  EXPECT_FALSE(OpenFileOrTell(opener, "/home/user/out-ar", &m_Bar));
  EXPECT_EQ(asked.back(), QUrl::fromLocalFile("/home/user/out-ar"));
  QLabel* line = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    // Qt gives the informative label this object name, and QMessageBox has no accessor for the
    // label. It must be found before TakeShownAlert closes the alert.
    if (widget->objectName() == "qt_msgbox_informativelabel" && widget->isVisible())
      line = qobject_cast<QLabel*>(widget);
  }
  ASSERT_NE(line, nullptr);
  // Selectable, and copied as the bare path: the label reads left to right, no mark in the text.
  EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(line->layoutDirection(), Qt::LeftToRight);
  const auto [message, where] = TakeShownAlert();
  EXPECT_EQ(message.toStdString(), "تعذر فتح مدير الملفات. مسار المجلد:");
  EXPECT_EQ(where, QString("/home/user/out-ar"));
}

// The desktop's own opener: xdg-open that finds no program for the address ends at once with a
// failure (it prints a line and nothing opens); the user is told then, with the address. One that
// opened it tells nothing.
TEST_F(LanguageSwitchTest, XdgOpenFindingNothingToOpenWithIsTold) {
  TemporaryFolder bin;
  ScopedEnvironment environment;
  // pkexec and sudo set these; without them the result does not depend on how the tests were
  // started.
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) environment.set(variable, std::nullopt);
  const char* path = std::getenv("PATH");
  // The fake's folder comes first so that its xdg-open is found before an installed one; the rest
  // stays for other programs.
  environment.set("PATH", bin.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  NSHeadView head(QRect(0, 0, 300, 45), &m_Bar);
  const struct {
    int exitCode;
    bool told;
  } cases[] = {{0, false}, {3, true}};
  for (const auto& c : cases) {
    const std::string asked = bin.file("asked");
    // Otherwise the second case could pass on the address the first one wrote.
    std::filesystem::remove(asked);
    // The script records its first argument and ends with the case's exit code; echo adds the
    // newline expected below.
    WriteText(bin.file("xdg-open"),
              "#!/bin/sh\necho \"$1\" > '" + asked + "'\nexit " + std::to_string(c.exitCode) + "\n");
    std::filesystem::permissions(bin.file("xdg-open"), std::filesystem::perms::owner_all);
    head.ServiceBt->click();
    // Until the opener has ended and its process object is gone.
    const QDeadlineTimer limit(20000);
    // The end of the process is reported through the event loop, so events are handled in turns of
    // about 20 ms, for about 20 seconds at most.
    while (!limit.hasExpired() && !qApp->findChildren<QProcess*>().isEmpty())
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(qApp->findChildren<QProcess*>().isEmpty()) << c.exitCode;
    EXPECT_EQ(ReadText(asked), Tr("ServiceURL").toStdString() + "\n") << c.exitCode;
    const auto [message, where] = TakeShownAlert();
    // Exit code 0 leaves both texts empty, as TakeShownAlert returns for no alert; 3 brings the
    // message and the address.
    EXPECT_EQ(message.toStdString(), c.told ? "No browser could be opened. The page is at:" : "") << c.exitCode;
    EXPECT_EQ(where.toStdString(), c.told ? Tr("ServiceURL").toStdString() : "") << c.exitCode;
  }
}

TEST_F(LanguageSwitchTest, HomeMenuOpensFromItsSymbolAndListsTheCommands) {
  EXPECT_TRUE(m_Menu->PopUpBt->isVisible());
  EXPECT_EQ(m_Menu->PopUpBt->menu(), m_Menu->MenuMain);
  EXPECT_EQ(m_Menu->PopUpBt->geometry(), m_Menu->MenuIcon->geometry());
  // Nothing lies over the button that opens the menu.
  EXPECT_EQ(m_Menu->childAt(m_Menu->PopUpBt->geometry().center()), m_Menu->PopUpBt);
  // The menu takes the last 60 of the bar's 900 points: 900 - 60 = 840.
  EXPECT_EQ(m_Menu->geometry(), QRect(840, 0, 60, 45));
  QStringList titles;
  // Separators are written as a dash, so the joined string also fixes where the groups of commands
  // end.
  for (QAction* action : m_Menu->MenuMain->actions()) titles << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(titles.join("|").toStdString(),
            "Help|Advanced Settings|Open Logs|Language|-|Check for Updates|Privacy Policy|Feedback|-|About");
  EXPECT_TRUE(m_Menu->MenuItemLanguage->isVisible());
  EXPECT_FALSE(m_Delegate.Menu().IntelSipHelp->isVisible());
}

TEST_F(LanguageSwitchTest, LanguageChangeRelabelsOnlyLoadedWindows) {
  // The settings window, once loaded, follows; the guide window, never loaded, stays unloaded.
  NSSetWindow::shareInstance().showWindow(nullptr);
  LanguageItem(1)->trigger();
  EXPECT_EQ(NSSetWindow::shareInstance().window()->windowTitle(), "高级设置");
  // Either no guide window exists, or one exists that was never loaded, and both pass.
  EXPECT_TRUE(NSKextWindow::sharedIfCreated() == nullptr || !NSKextWindow::sharedIfCreated()->isWindowLoaded());
  NSSetWindow::shareInstance().window()->close();
}

TEST(HeadView, TitleKeepsItsSpaceAndImageSideFollowsTheDirection) {
  UseLanguage(0);
  NSHeadView head(QRect(0, 0, 300, 45));
  // The leading space keeps the title off the image; UpdateLanguage has to put it back with the
  // new text.
  EXPECT_EQ(head.ServiceBt->text(), " Support");
  EXPECT_EQ(head.ServiceBt->imagePosition(), NSButton::ImageLeft);
  EXPECT_EQ(head.ServiceBt->y(), (45 - 35) / 2);
  UseLanguage(7);
  head.UpdateLanguage();
  EXPECT_EQ(head.ServiceBt->text(), " الدعم");
  EXPECT_EQ(head.ServiceBt->imagePosition(), NSButton::ImageRight);
  EXPECT_EQ(head.ServiceBt->textColor(), QColor(0x6a, 0xa1, 0xd4));
  UseLanguage(0);
}

TEST(KextWindow, PictureByLanguage) {
  const struct {
    LanguageId id;
    const char* image;
  } cases[] = {{1, "KextAuthorization"}, {2, "KextAuthorization_tw"}, {7, "KextAuthorization_ar"},
               {11, "KextAuthorization_id"}, {0, "KextAuthorization_en"}, {13, "KextAuthorization_en"},
               {14, "KextAuthorization_en"}, {kLanguageFollowSystem, "KextAuthorization_en"}};
  // Ids without a picture of their own, here 13, 14 and follow-system, get the English one.
  for (const auto& row : cases) EXPECT_EQ(KextAuthorizationImageName(row.id).toStdString(), row.image) << row.id;
}
