// The edges of playing a found sound or video in its window: a sound whose last samples lie at the
// end of time, and a player that dies while the preview stands paused, each ending in the window's
// "cannot be played", the window alive; phone videos, shown upright; frames shown in a few images
// used again and again, not a new one each.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <signal.h>

#include <chrono>
#include <set>
#include <cstdlib>
#include <string>

#include "LocalizedText.h"
#include "MediaFrameView.h"
#include "MediaPlayback.h"
#include "NSWindowPlaySound.h"
#include "NSWindowPlayVideo.h"
#include "PreviewTestSupport.h"
#include "SoundPlayView.h"
#include "XSMediaPlayer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMediaWaitMs = 15000;

// A found video's preview window, its player shown once the first frame is there.
struct ShownVideo {
  FakeSource fake;
  NSWindowPlayVideo window;
  explicit ShownVideo(const std::string& fixture) {
    fake.contents = ReadFixture(fixture);
    window.ShowFilePreview(FoundFile("found.mp4", fake.contents->size()), fake.Make("found.mp4"));
  }
  XSMediaPlayer* Player() {
    return WaitFor([&] { return window.PlayVideo() && window.PlayVideo()->isVisible(); }, kMediaWaitMs)
               ? window.PlayVideo()
               : nullptr;
  }
};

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

// Coded 160 x 96 (top left yellow, top right green, bottom left red, bottom right black), their
// track matrices turning them clockwise as phones record: each shown upright, a quarter turn
// standing 96 x 160, every coloured quadrant where the turn puts it.
TEST(PlaybackEdges, TurnedPhoneVideosStandUpright) {
  TestApplication();
  const QColor red = Qt::red, yellow = Qt::yellow, black = Qt::black, green = Qt::green;
  const struct {
    const char* fixture;
    QSize sides;
    QColor topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {{"media/turned-90.mp4", {96, 160}, red, yellow, black, green},
               {"media/turned-180.mp4", {160, 96}, black, red, green, yellow},
               {"media/turned-270.mp4", {96, 160}, green, black, yellow, red}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    ShownVideo video(c.fixture);
    XSMediaPlayer* player = video.Player();
    ASSERT_NE(player, nullptr);
    const QImage frame = player->VideoView()->Frame();
    ASSERT_EQ(frame.size(), c.sides);
    const int w = frame.width(), h = frame.height();
    const struct {
      QPoint at;
      QColor colour;
    } quadrants[] = {{{w / 4, h / 4}, c.topLeft},
                     {{w * 3 / 4, h / 4}, c.topRight},
                     {{w / 4, h * 3 / 4}, c.bottomLeft},
                     {{w * 3 / 4, h * 3 / 4}, c.bottomRight}};
    for (const auto& q : quadrants) {
      const QColor shown = frame.pixelColor(q.at);
      EXPECT_LT(std::abs(shown.red() - q.colour.red()) + std::abs(shown.green() - q.colour.green()) +
                    std::abs(shown.blue() - q.colour.blue()),
                60)
          << q.at.x() << "," << q.at.y() << ": " << shown.name().toStdString();
    }
  }
}

// The two-second clip played through twice: some 40 frames shown, in a few images (an image's
// serial number stays with it however often its pixels are written).
TEST(PlaybackEdges, FramesAreShownInAFewImagesUsedAgain) {
  TestApplication();
  ShownVideo video("media/clip.mp4");
  XSMediaPlayer* player = video.Player();
  ASSERT_NE(player, nullptr);
  int shown = 0;
  std::set<qint64> images;
  QObject::connect(player->player(), &MediaPlayback::FrameShown, [&](const QImage& frame) {
    ++shown;
    images.insert(frame.cacheKey() >> 32);
  });
  for (int pass = 0; pass < 2; ++pass) {
    player->PlayButtonEvent();
    ASSERT_TRUE(WaitFor([&] { return player->playState() == XSMediaPlayer::Stopped; }, kMediaWaitMs));
  }
  EXPECT_GE(shown, 20);
  EXPECT_LE(images.size(), 24u) << shown << " frames shown";
  EXPECT_LT(images.size() * 3, static_cast<size_t>(shown) * 2);
}
