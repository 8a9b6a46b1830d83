// The edges of playing a found sound or video in its window: a sound whose last samples lie at the
// end of time, and a player that dies while the preview stands paused. Each ends in the window's
// "cannot be played", the window alive.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <signal.h>

#include <chrono>
#include <string>

#include "LocalizedText.h"
#include "MediaPlayback.h"
#include "NSWindowPlaySound.h"
#include "NSWindowPlayVideo.h"
#include "PreviewTestSupport.h"
#include "SoundPlayView.h"
#include "XSMediaPlayer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMediaWaitMs = 15000;

}  // namespace

// Its third run of samples is stamped 9,223,372,036,854,774,000 us: their end passes the largest
// time the clock counts.
TEST(PlaybackEdges, ASoundAtTheEndOfTimeCannotBePlayed) {
  TestApplication();
  FakeSource fake;
  fake.contents = ReadFixture("media/far-time.mka");
  ASSERT_FALSE(fake.contents->empty());
  NSWindowPlaySound window;
  window.ShowFilePreview(FoundFile("far-time.mka", fake.contents->size()), fake.Make("far-time.mka"));
  WaitFor(
      [&] {
        return SaysCannotBePlayed(window) || (window.PlayView() && window.PlayView()->videoSlider()->maximum() > 0);
      },
      kMediaWaitMs);
  if (window.PlayView()) window.PlayView()->playEvent();
  EXPECT_TRUE(WaitFor([&] { return SaysCannotBePlayed(window); }, kMediaWaitMs));
}

// Loaded and paused, the player killed: the window says so within two seconds, with no play or
// seek to find it out.
TEST(PlaybackEdges, APlayerKilledWhilePausedIsSeen) {
  TestApplication();
  for (const bool video : {false, true}) {
    SCOPED_TRACE(video ? "video" : "sound");
    const char* name = video ? "clip.mp4" : "tone.mp3";
    FakeSource fake;
    fake.contents = ReadFixture(video ? "media/clip.mp4" : "media/tone.mp3");
    NSWindowPlaySound soundWindow;
    NSWindowPlayVideo videoWindow;
    NSPreViewObject& window = video ? static_cast<NSPreViewObject&>(videoWindow) : soundWindow;
    window.ShowFilePreview(FoundFile(name, fake.contents->size()), fake.Make(name));
    MediaPlayback* player = nullptr;
    if (video) {
      ASSERT_TRUE(
          WaitFor([&] { return videoWindow.PlayVideo() && videoWindow.PlayVideo()->isVisible(); }, kMediaWaitMs));
      player = videoWindow.PlayVideo()->player();
    } else {
      ASSERT_TRUE(
          WaitFor([&] { return soundWindow.PlayView() && soundWindow.PlayView()->videoSlider()->maximum() > 0; },
                  kMediaWaitMs));
      player = soundWindow.PlayView()->player();
    }
    // Settled: whatever it decodes ahead is decoded.
    WaitFor([] { return false; }, 300);
    ASSERT_FALSE(player->IsPlaying());
    const pid_t pid = player->PlayerPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_TRUE(WaitFor([&] { return SaysCannotBePlayed(window); }, 2000));
  }
}
