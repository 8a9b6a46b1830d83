// With a real sound output (a null sink of a sound server of the test's own), a found sound's
// preview and every preview opened after it, in any order, leave the window alive: each sound's
// sink goes with its preview.

#include <gtest/gtest.h>

#include <QMediaDevices>
#include <QAudioDevice>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "MediaPlayback.h"
#include "NSPreviewWindows.h"
#include "NSWindowPlaySound.h"
#include "NSWindowPlayVideo.h"
#include "NullSoundOutput.h"
#include "PreviewTestSupport.h"
#include "RunEventLoop.h"
#include "SoundPlayView.h"
#include "XSMediaPlayer.h"

namespace {

constexpr int kMediaWaitMs = 15000;
constexpr int kRounds = 20;

// As the application does it: a step runs from an event handler of the running event loop (a
// double-click is delivered a level below the loop), and the loop's later turns take down what the
// step let go.
class StepEvents : public QObject {
 public:
  std::function<void()> step;
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    step();
    return true;
  }
};

template <class Step>
void FromTheEventLoop(Step step) {
  StepEvents stepper;
  stepper.step = step;
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&stepper, &event);
    loop.quit();
  });
  loop.exec();
}

// The application's other events (the service's replies, the scan's progress) keep coming while
// previews open and close, posted from another thread.
class OtherEvents {
 public:
  OtherEvents()
      : m_Thread([this] {
          while (!m_Done) {
            QMetaObject::invokeMethod(
                &m_Receiver, [] {}, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~OtherEvents() {
    m_Done = true;
    m_Thread.join();
  }

 private:
  QObject m_Receiver;
  std::atomic<bool> m_Done{false};
  std::thread m_Thread;
};

}  // namespace

TEST(PreviewsWithSoundOutput, EveryPreviewAfterASoundLeavesTheWindowAlive) {
  NullSoundOutput output;
  ASSERT_TRUE(output.Ready()) << "pulseaudio (the test packages) did not start:\n" << output.Log();
  TestApplication();
  ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull());

  std::map<std::string, FakeSource> found;
  found["tone.mp3"].contents = ReadFixture("media/tone.mp3");
  found["tone.wav"].contents = ReadFixture("media/tone.wav");
  found["clip.mp4"].contents = ReadFixture("media/clip.mp4");
  found["notes.dat"].contents = PreviewBytes(4096, 0x41);
  found["notes.dat"].text = "notes";
  OtherEvents others;
  NSPreviewWindows windows;
  windows.handlerSource = [&](const NSFileDataPtr& file, const NSDiskModelPtr&) {
    const std::string name = file->FileName().value_or("");
    return found.at(name).Make(name);
  };

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The next preview while the last one plays, or after it was closed, as a user does either.
    for (const char* name : {"tone.mp3", "tone.wav", "clip.mp4", "notes.dat"}) {
      SCOPED_TRACE(name);
      FromTheEventLoop([&] {
        if (round % 2 == 1) windows.ClosePreView();
        windows.PreviewEvent(FoundFile(name, found.at(name).contents->size()), nullptr);
      });
      MediaPlayback* player = nullptr;
      if (auto* sound = qobject_cast<NSWindowPlaySound*>(windows.OpenPreview())) {
        ASSERT_TRUE(RunEventLoopUntil(
            [&] { return sound->PlayView() && sound->PlayView()->videoSlider()->maximum() > 0; }, kMediaWaitMs));
        FromTheEventLoop([&] { sound->PlayView()->playEvent(); });
        player = sound->PlayView()->player();
      } else if (auto* video = qobject_cast<NSWindowPlayVideo*>(windows.OpenPreview())) {
        ASSERT_TRUE(
            RunEventLoopUntil([&] { return video->PlayVideo() && video->PlayVideo()->isVisible(); }, kMediaWaitMs));
        FromTheEventLoop([&] { video->PlayVideo()->PlayButtonEvent(); });
        player = video->PlayVideo()->player();
      }
      // Only the file of no media kind opens no player.
      if (std::string(name) == "notes.dat") continue;
      ASSERT_NE(player, nullptr);
      ASSERT_TRUE(RunEventLoopUntil([&] { return player->Position() > 100; }, kMediaWaitMs));
      // The samples go to the sound output, not timed and dropped.
      EXPECT_TRUE(player->PlaysThroughSoundOutput());
    }
  }
  windows.ClosePreView();
  RunEventLoopUntil([] { return false; }, 500);
}
