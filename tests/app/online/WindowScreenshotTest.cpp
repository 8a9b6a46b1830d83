// Every online window renders at its designed size with no clipped text, in every interface
// language. With MIRENDALE_SCREENSHOT_DIR set the grabs are kept there as PNG files.

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

#include "NSDownloadPackageView.h"
#include "NSWindowControllerCheckUpdateApp.h"
#include "NSWindowControllerFeedback.h"
#include "NSWindowControllerNewFeedback.h"
#include "OnlineTestSupport.h"
#include "UserActionAnalysis.h"

namespace {

// Opens the update, feedback, old feedback and download windows once per interface language and
// passes each to a common check of content size and clipped texts. That check also grabs the
// window, saves the picture when the environment names a folder, and closes the window. A window
// has to be shown and brought to the wanted state first; the loopback server supplies the reply
// this takes.
void Check(NSWindowController& controller, const QSize& content, const std::string& name) {
  NSSmallWindow* window = controller.window();
  // Handles the events still queued from showing and filling the window, so that the size and
  // texts are measured after them.
  QApplication::processEvents();
  EXPECT_EQ(window->contentView()->size(), content) << name;
  EXPECT_EQ(ClippedTexts(window), "") << name;
  // Grabbed even when no folder is set, so rendering is exercised in each run.
  const QPixmap grab = window->grab();
  const QByteArray folder = qgetenv("MIRENDALE_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    QDir().mkpath(QString::fromUtf8(folder));
    grab.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
  }
  window->close();
}

TEST(OnlineWindows, RenderWithoutClippedTexts) {
  TestApplication();
  TemporaryFolder folder;
  LoopbackHttpServer server;
  // Higher than the 3.0.0 given to the update window, so that window reaches the state with its
  // update button.
  server.answer = [](const RecordedRequest&) { return CannedReply::Body(R"({"version":"99.0"})"); };
  UserActionAnalysis reporter("0123456789abcdef");
  for (const LanguageFolder& language : LanguageFolders()) {
    UseLanguage(language.id);
    const std::string suffix = std::string("_") + language.code;

    NSWindowControllerCheckUpdateApp update(server.address().toStdString(), "3.0.0");
    update.Show(nullptr);
    // The reply arrives through the event loop; measuring before it would check the window without
    // the offer.
    ASSERT_TRUE(WaitUntil([&] { return update.UpdateAppButton->isVisibleTo(update.window()); }));
    Check(update,
          QSize(NSWindowControllerCheckUpdateApp::kContentWidth, NSWindowControllerCheckUpdateApp::kContentHeight),
          "update" + suffix);

    NSWindowControllerNewFeedback form(server.address().toStdString(), "secret");
    form.Show(nullptr);
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(90, 160, 220));
    const QString file = QString::fromStdString(folder.file("picture.png"));
    picture.save(file);
    // Replaces the file choice with a fixed answer, the same picture twice, and must be set before
    // the event below asks for it.
    form.choosePictures = [file] { return QStringList{file, file}; };
    form.AddPhoto1BtEvent(0);
    Check(form, QSize(NSWindowControllerNewFeedback::kContentWidth, NSWindowControllerNewFeedback::kContentHeight),
          "feedback" + suffix);

    NSWindowControllerFeedback old(reporter);
    old.Show(nullptr);
    Check(old, QSize(NSWindowControllerFeedback::kContentWidth, NSWindowControllerFeedback::kContentHeight),
          "old_feedback" + suffix);

    DownloadPackagePlaces places;
    NSDownloadPackageView download(server.address().toStdString(), server.address().toStdString(), places,
                                   [] { return false; });
    download.DownloadPackage(nullptr);
    Check(download, QSize(NSDownloadPackageView::kContentWidth, NSDownloadPackageView::kContentHeight),
          "download" + suffix);
  }
  // The language outlasts this test, so later tests get the default one back.
  UseLanguage(LanguageId(0));
}

}  // namespace
