/*
 * Exercises the shell's controls as real Qt objects: colour parsing, layout after a resize, image
 * scaling and compression, the busy overlay, alerts, the scan animation and the notice about
 * programs that cannot run. No event loop runs in the background, so a test moves timers and
 * queued work forward itself with processEvents, WaitFor or sendPostedEvents and then looks at the
 * widgets' state. The HudTest cases share a fixture whose shown 800 by 600 window carries the
 * overlays and sheets. The interface language is state shared by the whole process, so a test that
 * changes it sets it back to 0.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>

#include <thread>

#include "CustomWindowButtonView.h"
#include "NSColorExternal.h"
#include "NSProgressHUD.h"
#include "NSScanAnimationView.h"
#include "TextMeasure.h"
#include "NSViewColor.h"
#include "ProgramFaultNotice.h"
#include "ShellGuiSupport.h"
#include "ZLImage.h"

namespace {

// Timers and queued calls of this thread are delivered only while events are processed, so a plain
// sleep would hold back the very timeouts being tested. processEvents returns as soon as nothing
// is pending; the loop therefore keeps calling it until the time is up.
void WaitFor(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(ColorHex, ReadsSixHexDigitsAndFallsBackToWhite) {
  TestApplication();
  // Blanks around the text are dropped, then exactly six characters are needed: "#0889fa" has
  // seven and "fff" three, so both give white. A bad digit does not lead to white: it makes its
  // own colour part 0 and leaves the others, so "zz89fa" gives 0, 0x89, 0xfa.
  const struct {
    const char* text;
    QColor expected;
  } cases[] = {
      {"eef3f7", QColor(0xee, 0xf3, 0xf7)},
      {"EEF3F7", QColor(0xee, 0xf3, 0xf7)},
      {"  0889fa\n", QColor(0x08, 0x89, 0xfa)},
      {"#0889fa", Qt::white},
      {"fff", Qt::white},
      {"", Qt::white},
      {"zz89fa", QColor(0, 0x89, 0xfa)},
      {"0g89fa", QColor(0, 0x89, 0xfa)},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(ColorHex(row.text), row.expected) << row.text;
  }
}

TEST(NSButtonColor, InnerButtonKeepsItsInsetWhenResized) {
  TestApplication();
  NSButtonColor view;
  view.resize(200, 40);
  view.show();
  view.resize(120, 30);
  QApplication::processEvents();
  // The inset is 5 on the left and right only: 120 - 2 * 5 = 110, at the full height of 30. A
  // button laid out just once, for the first size, would still be 190 by 40.
  EXPECT_EQ(view.Bt->geometry(), QRect(5, 0, 110, 30));
  view.setTitle("Recover");
  EXPECT_EQ(view.Bt->toolTip(), "Recover");
}

TEST(UpdateWindowsBt, PlacesTheButtonsByDirection) {
  TestApplication();
  QWidget window;
  window.resize(450, 300);
  auto* group = new CustomWindowButtonView(&window);
  // A button's x counts from its group, so the sum is the place in the window, whichever of the
  // two was moved.
  const auto x = [group](QWidget* button) { return group->x() + button->x(); };
  // Direction 0 starts at the left with a margin of 12 and steps by 14 + 6 = 20: close at 12,
  // minit at 32, zoom at 52.
  UpdateWindowsBt(group, 450, 0);
  EXPECT_EQ(x(group->closeButton), 12);
  EXPECT_EQ(x(group->minitButton), 12 + 14 + 6);
  EXPECT_EQ(x(group->zoomButton), 12 + 2 * (14 + 6));
  EXPECT_EQ(group->y(), 5);
  // Direction 1 mirrors the order at the right edge. The 66 is three steps of 20 less the last gap
  // of 6, plus the margin of 12, which puts zoom at 384, minit at 404 and close at 424.
  UpdateWindowsBt(group, 450, 1);
  EXPECT_EQ(x(group->zoomButton), 450 - 66);
  EXPECT_EQ(x(group->minitButton), 450 - 66 + 20);
  EXPECT_EQ(x(group->closeButton), 450 - 66 + 40);
}

TEST(ZLImage, AspectFillKeepsTheMiddle) {
  // The kept part is given in source coordinates. For 1000 by 2000 into 500 by 500 the larger
  // scale, 0.5, wins, so 500 / 0.5 = 1000 rows are kept, starting at (2000 - 1000) / 2 = 500.
  // Equal proportions keep the whole source, whether it grows or shrinks.
  const struct {
    QSizeF source;
    QSizeF target;
    QRectF kept;
  } cases[] = {
      {{2000, 1000}, {1000, 1000}, {500, 0, 1000, 1000}},
      {{1000, 2000}, {500, 500}, {0, 500, 1000, 1000}},
      {{400, 300}, {800, 600}, {0, 0, 400, 300}},
      {{400, 300}, {200, 150}, {0, 0, 400, 300}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(ZLImage::AspectFillSourceRect(row.source, row.target), row.kept);
  }
}

TEST(ZLImage, ResizeFillsTheTargetAndLeavesDegenerateCasesAlone) {
  TestApplication();
  QImage source(200, 100, QImage::Format_ARGB32);
  source.fill(Qt::red);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 50; ++x) source.setPixelColor(x, y, Qt::blue);
  }
  // Columns 50 to 149 of the source survive, and blue covers 0 to 49. Were the image squeezed
  // instead of cropped, column 2 of the result would come from about column 4 and be blue.
  const QImage filled = ZLImage::resizeImage1(source, QSizeF(100, 100));
  EXPECT_EQ(filled.size(), QSize(100, 100));
  // The blue left quarter is cut off.
  EXPECT_EQ(filled.pixelColor(2, 50), QColor(Qt::red));

  // A target side of zero or less returns the source at its own size, not a null image.
  EXPECT_EQ(ZLImage::resizeImage1(source, QSizeF(0, 100)), source);
  EXPECT_EQ(ZLImage::resizeImage1(source, QSizeF(100, -1)), source);
  // An empty source has nothing to scale: it comes back as it is instead of dividing by zero.
  EXPECT_TRUE(ZLImage::resizeImage1(QImage(), QSizeF(100, 100)).isNull());
  // Qt makes a null image when either side is 0, even if the other is not.
  const QImage empty(0, 10, QImage::Format_ARGB32);
  EXPECT_TRUE(ZLImage::resizeImage1(empty, QSizeF(100, 100)).isNull());
}

TEST(ZLImage, JpegRateTradesSizeForQuality) {
  TestApplication();
  QImage image(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y) {
    // Neighbouring pixels differ strongly, so there is detail for the compression to discard; a
    // flat image would come out at nearly the same size for both rates.
    for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
  }
  const auto best = ZLImage::compressedImageDataWithImg(image, 1.0);
  const auto strongest = ZLImage::compressedImageDataWithImg(image, 0.0);
  ASSERT_TRUE(best && strongest);
  EXPECT_GT(best->size(), strongest->size());
  // FF D8 is the marker that opens every JPEG stream.
  EXPECT_TRUE(best->startsWith("\xFF\xD8"));
  EXPECT_FALSE(ZLImage::compressedImageDataWithImg(QImage(), 0.5));
}

class HudTest : public ::testing::Test {
 protected:
  // Children of a window that is not shown do not count as visible, so the window is shown before
  // a test asks about its overlay.
  void SetUp() override {
    UseLanguage(0);
    m_Window.resize(800, 600);
    m_Window.show();
  }
  QWidget m_Window;
};

TEST_F(HudTest, BusyPanelIsMeasuredAndCentredOnTheWindow) {
  const QString text = "Searching";
  auto hud = NSProgressHUD::ShowMessage(text, &m_Window);
  ASSERT_TRUE(hud && hud->MainView);
  EXPECT_TRUE(hud->MainView->isVisible());
  EXPECT_EQ(hud->MainView->geometry(), m_Window.rect());
  // The expected size is measured again with the same font size, 17, and wrapping limit, 400,
  // because text widths depend on the fonts of the machine.
  const int w = static_cast<int>(std::ceil(MyExtensions::WidthForString("Searching", 17, 400) + 30));
  const int h = static_cast<int>(std::ceil(MyExtensions::HeightForString("Searching", 17, 400)));
  const QRect panel = hud->backgroundColor->geometry();
  // The 80 covers a margin of 20, the 30 wide animation and a gap of 10 before the title at 60,
  // and leaves 20 after it.
  EXPECT_EQ(panel.width(), w + 80);
  EXPECT_EQ(panel.height(), h + 40);
  // QRect::center lies between the first and last pixel and rounds down: a panel 200 wide, centred
  // in 800, spans 300 to 499 and answers 399, not 400. Hence the tolerance of 1.
  EXPECT_NEAR(panel.center().x(), m_Window.width() / 2, 1);
  EXPECT_NEAR(panel.center().y(), m_Window.height() / 2, 1);
  EXPECT_EQ(hud->LoadAnimation->geometry(), QRect(20, (panel.height() - 30) / 2, 30, 30));
  EXPECT_EQ(hud->Title->x(), 60);
  EXPECT_TRUE(hud->LoadAnimation->isAnimating());

  hud->Hidden();
  EXPECT_FALSE(hud->LoadAnimation->isAnimating());
  // Hiding twice must be harmless. The view is deleted later, by a posted event, which has to be
  // delivered by hand here before MainView reads as null.
  hud->Hidden();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(hud->MainView.isNull());
}

TEST_F(HudTest, LongMessageWrapsAndGrowsInHeight) {
  const QString text = QString("Reading the folders of the volume ").repeated(6);
  auto hud = NSProgressHUD::ShowMessage(text, &m_Window);
  auto one = NSProgressHUD::ShowMessage("One line", &m_Window);
  // The limit is the wrapping width of 400 plus the 30 added to the measured text. Both panels are
  // on the window at once; the second does not replace the first.
  EXPECT_LE(hud->Title->width(), 430);
  EXPECT_GT(hud->backgroundColor->height(), one->backgroundColor->height());
  hud->Hidden();
  one->Hidden();
}

TEST_F(HudTest, OverlaySwallowsClicksMeantForTheWindow) {
  auto* button = new QPushButton("Recover", &m_Window);
  button->setGeometry(10, 10, 100, 30);
  button->show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  auto hud = NSProgressHUD::ShowMessage("Busy", &m_Window);
  // childAt answers the topmost child at a point, which is the widget that would get a click
  // there. The point lies inside the button, so the overlay must be above it, and once the overlay
  // is deleted the same point finds the button again.
  QWidget* target = m_Window.childAt(20, 20);
  EXPECT_EQ(target, hud->MainView.data());
  hud->Hidden();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(m_Window.childAt(20, 20), button);
  EXPECT_EQ(clicks, 0);
}

TEST_F(HudTest, TimedMessageHidesItselfWithoutAnOwner) {
  // The result is dropped on purpose: the message has to stay alive until its own timer ends it,
  // which happens between 1.5 and 2.4 seconds after it is shown.
  NSProgressHUD::ShowInfo("Saved", &m_Window);
  EXPECT_EQ(m_Window.findChildren<NSProgressHUDView*>().size(), 1);
  WaitFor(1500);
  EXPECT_EQ(m_Window.findChildren<NSProgressHUDView*>().size(), 1);
  WaitFor(900);
  EXPECT_EQ(m_Window.findChildren<NSProgressHUDView*>().size(), 0);
}

TEST_F(HudTest, NoWindowShowsNothing) {
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr) GTEST_SKIP() << "a window is active";
  // The caller still gets an object, just without a view, so it can call Hidden without asking
  // whether anything was shown.
  auto hud = NSProgressHUD::ShowMessage("Busy", nullptr);
  EXPECT_TRUE(hud->MainView.isNull());
  hud->Hidden();
}

class AlertTest : public ::testing::TestWithParam<std::tuple<LanguageId, const char*, Qt::LayoutDirection>> {};

TEST_P(AlertTest, OneLocalisedButtonAndTheLanguagesDirection) {
  const auto [language, button, direction] = GetParam();
  UseLanguage(language);
  // MakeAlert only builds the box and does not show it; with no parent to delete it, the test has
  // to own it.
  std::unique_ptr<QMessageBox> alert(NSProgressHUD::MakeAlert("", "The disk was removed.", nullptr));
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().first()->text().toStdString(), button);
  EXPECT_EQ(alert->text(), "");
  EXPECT_EQ(alert->informativeText(), "The disk was removed.");
  EXPECT_EQ(alert->icon(), QMessageBox::Warning);
  EXPECT_EQ(alert->layoutDirection(), direction);
  UseLanguage(0);
}

INSTANTIATE_TEST_SUITE_P(Languages, AlertTest,
                         ::testing::Values(std::make_tuple(LanguageId{0}, "OK", Qt::LeftToRight),
                                           std::make_tuple(LanguageId{1}, "确定", Qt::LeftToRight),
                                           std::make_tuple(LanguageId{7}, "موافق", Qt::RightToLeft)));

TEST_F(HudTest, SheetAlertCallsTheHandlerWithTheFirstButtonOnce) {
  std::vector<int> responses;
  // The call returns while the sheet is open, and the answer arrives through the handler, so the
  // test can press the button itself.
  NSProgressHUD::ShowAlert("Saved", &m_Window, [&responses](int response) { responses.push_back(response); });
  auto boxes = m_Window.findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first()->windowModality(), Qt::WindowModal);
  boxes.first()->buttons().first()->click();
  QApplication::processEvents();
  EXPECT_EQ(responses, std::vector<int>{NSProgressHUD::kFirstButtonReturn});

  // A title sheet shows the title as both texts; a missing handler is simply not called.
  NSProgressHUD::ShowAlertTitle("Done", &m_Window, nullptr);
  // The first box may still be waiting for its deletion, so the newest is taken from the end of
  // the list and no count is expected.
  boxes = m_Window.findChildren<QMessageBox*>();
  ASSERT_FALSE(boxes.isEmpty());
  EXPECT_EQ(boxes.last()->text(), "Done");
  EXPECT_EQ(boxes.last()->informativeText(), "Done");
  boxes.last()->buttons().first()->click();
  QApplication::processEvents();
}

TEST(NSScanAnimationView, PlaysTheResourceFramesAndRestartsOnlyWhenStopped) {
  TestApplication();
  NSScanAnimationView view(QString::fromStdString(SourceResources()) + "/images/ScanAnimation.gif", nullptr);
  ASSERT_EQ(view.ImageArr.size(), 12);
  view.resize(400, 300);
  view.show();
  // The picture is 150 square and centred: (400 - 150) / 2 = 125 and (300 - 150) / 2 = 75.
  EXPECT_EQ(view.ScanImageView->geometry(), QRect(125, 75, 150, 150));
  view.StartAnimation();
  QTimer* timer = view.AnimationTime;
  ASSERT_NE(timer, nullptr);
  // Thirteen steps over 12 frames wrap once and end on index 1. No events are processed in
  // between, so the timer adds no step of its own.
  for (int tick = 0; tick < 13; ++tick) view.Tick();
  EXPECT_EQ(view.PayNum, 1);
  // Starting while it runs must keep both the timer and the current frame; a second timer would
  // double the speed.
  view.StartAnimation();
  EXPECT_EQ(view.AnimationTime, timer);
  EXPECT_EQ(view.PayNum, 1);
  view.StopAnimation();
  view.StopAnimation();
  EXPECT_EQ(view.AnimationTime, nullptr);

  NSScanAnimationView missing("/nonexistent/ScanAnimation.gif", nullptr);
  EXPECT_TRUE(missing.ImageArr.isEmpty());
  // Without frames there is nothing to step to, so a tick must leave the index at 0.
  missing.Tick();
  EXPECT_EQ(missing.PayNum, 0);
}

// Programs that cannot run for any file, met on other threads as the application starts: once a
// window is up, one alert names each program and the system's reason.
TEST(ProgramFaultNotice, OneAlertNamesEachProgramAndItsReasonOnceAWindowIsUp) {
  TestApplication();
  // Widgets belong to the main thread, so a fault reported elsewhere has to be kept and shown
  // later from there. The join makes sure both reports are in before any window exists.
  std::thread([] {
    ShowProgramFault({"/opt/clone/libexec/MirendalePictureReader", false, "Permission denied",
                      "/opt/clone/libexec/MirendalePictureReader cannot be started: Permission denied"});
    ShowProgramFault({"/opt/clone/libexec/MirendalePictureReaderQt", true, "the kernel has no system-call filters",
                      "/opt/clone/libexec/MirendalePictureReaderQt cannot run"});
  }).join();
  const auto alerts = [] {
    QList<QMessageBox*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) found << box;
    }
    return found;
  };
  WaitFor(300);
  EXPECT_TRUE(alerts().isEmpty()) << "shown before any window";
  QWidget window;
  window.show();
  QElapsedTimer waited;
  waited.start();
  while (alerts().isEmpty() && waited.elapsed() < 10000) WaitFor(50);
  // One alert is already up; the extra wait gives a second one time to appear, so that the count
  // of 1 means something.
  WaitFor(300);
  ASSERT_EQ(alerts().size(), 1);
  const QString text = alerts().first()->informativeText();
  // The first path is also the beginning of the second, so it is searched with its closing
  // quotation mark; without that, the second program's entry would satisfy both checks.
  for (const char* said : {"/opt/clone/libexec/MirendalePictureReader”", "Permission denied",
                           "/opt/clone/libexec/MirendalePictureReaderQt", "the kernel has no system-call filters"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << said << " in " << text.toStdString();
  alerts().first()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
