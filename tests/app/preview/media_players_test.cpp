// The sound and video players and their preview windows, with real samples: the tests play them
// (no sound card needed) and watch the controls follow. With MIRENDALE_SCREENSHOT_DIR set the
// grabs are kept as PNGs.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "LocalizedText.h"
#include "MediaPlayback.h"
#include "MediaTimeText.h"
#include "NSButton.h"
#include "NSPreviewWindows.h"
#include "NSWindowPlaySound.h"
#include "NSWindowPlayVideo.h"
#include "PreviewTestSupport.h"
#include "SoundPlayView.h"
#include "XSMediaPlayer.h"

namespace {

// Media runs in real time on a loaded machine: generous waits.
constexpr int kMediaWaitMs = 15000;

// The button's state is read from its object name, so the tests can check that it agrees with
// isPlay() or playState() without comparing pictures. Whatever has another name counts as not
// offering play.
bool OffersPlay(const NSButton* button) { return button->objectName() == QStringLiteral("PlayBt"); }

}  // namespace

// The media backend keeps its last frame and plugin state in GLib-owned memory until the process
// ends; only full stacks show that owner, so the leak check can tell it from ours.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// Sound texts keep the hours field and drop fractions: 3725.9 is 1 h, 2 min and 5.9 s, so
// "01:02:05", and 59.99 is not rounded up to a minute. Hours may grow past two digits (360000 /
// 3600 = 100), and a negative time reads as zero.
TEST(MediaTimeText, SoundAndVideoTexts) {
  const struct {
    double seconds;
    const char* text;
  } sound[] = {{0, "00:00:00"}, {3725.9, "01:02:05"}, {59.99, "00:00:59"}, {360000, "100:00:00"}, {-3, "00:00:00"}};
  for (const auto& c : sound) EXPECT_EQ(SoundTimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
  // Video texts leave out the hours below 3600 seconds: 3599 is "59:59", and one second more
  // brings the third field, "01:00:00".
  const struct {
    int64_t seconds;
    const char* text;
  } video[] = {{0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}};
  for (const auto& c : video) EXPECT_EQ(VideoTimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// One view is taken through all its states, so the order matters: each block starts from the state
// and position the block before left.
TEST(SoundPlayView, PlayPauseSeekVolumeStopAndEnd) {
  TestApplication();
  SoundPlayView view;
  view.resize(600, 200);
  int failures = 0;
  view.handlerPlayerFailed = [&] { ++failures; };
  // Empty data is refused through the return value alone. The failure handler is not called for
  // it, as the count of zero at the end also proves.
  EXPECT_FALSE(view.LoadSoundData({}));
  ASSERT_TRUE(view.LoadSoundData(ReadFixture("media/tone.wav")));
  ASSERT_TRUE(WaitFor([&] { return view.videoSlider()->maximum() > 0; }, kMediaWaitMs));
  // The slider counts milliseconds. The tone lasts about 1500, and its end label drops the half
  // second to read "00:00:01".
  EXPECT_NEAR(view.videoSlider()->maximum(), 1500, 50);
  EXPECT_EQ(view.TimerEndText()->text(), "00:00:01");
  EXPECT_EQ(view.TimerBeginText()->text(), "00:00:00");
  // isPlay() tells what the button offers, not what the player does: it is true while the sound
  // stands still, the opposite of player()->IsPlaying().
  EXPECT_TRUE(view.isPlay());
  EXPECT_TRUE(OffersPlay(view.playButton()));
  // The tick timer exists only during playback; a null timer() is how the tests see that nothing
  // is ticking.
  EXPECT_EQ(view.timer(), nullptr);
  EXPECT_FALSE(view.player()->IsPlaying());

  // Play, pause and play again: one tick, never two.
  view.playEvent();
  EXPECT_FALSE(view.isPlay());
  EXPECT_FALSE(OffersPlay(view.playButton()));
  QTimer* tick = view.timer();
  ASSERT_NE(tick, nullptr);
  // A moving slider shows that the tick really carries the player's position to the view, not just
  // that a timer was made.
  ASSERT_TRUE(WaitFor([&] { return view.videoSlider()->value() > 0; }, kMediaWaitMs));
  view.playEvent();
  EXPECT_TRUE(view.isPlay());
  EXPECT_EQ(view.timer(), nullptr);
  EXPECT_FALSE(view.player()->IsPlaying());

  // Seeking while paused moves the player; the elapsed label waits for playback.
  const QString shownBefore = view.TimerBeginText()->text();
  // Setting the value from code seeks just as a user's drag would. The check accepts a landing up
  // to 100 ms short of the 1000 asked for.
  view.videoSlider()->setValue(1000);
  ASSERT_TRUE(WaitFor([&] { return view.player()->Position() >= 900; }, kMediaWaitMs));
  EXPECT_EQ(view.TimerBeginText()->text(), shownBefore);

  // The slider holds a percentage and the player a fraction: 30 becomes 0.3.
  view.volumeSlider()->setValue(30);
  EXPECT_FLOAT_EQ(view.player()->Volume(), 0.3f);

  // From paused, three calls play, pause and play again. All timers below the view are counted,
  // not just timer(), because a tick left running by the first play would no longer be reachable
  // there.
  view.playEvent();
  view.playEvent();
  view.playEvent();
  const QList<QTimer*> timers = view.findChildren<QTimer*>();
  EXPECT_EQ(std::count_if(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); }), 1);
  ASSERT_TRUE(WaitFor([&] { return view.TimerBeginText()->text() == "00:00:01"; }, kMediaWaitMs));

  // Stop takes effect before it returns, so button, timer, slider and label are checked without
  // waiting.
  view.StopEvent();
  EXPECT_TRUE(view.isPlay());
  EXPECT_TRUE(OffersPlay(view.playButton()));
  EXPECT_EQ(view.timer(), nullptr);
  EXPECT_EQ(view.videoSlider()->value(), 0);
  EXPECT_EQ(view.TimerBeginText()->text(), "00:00:00");

  // The whole sound plays; at its end the player rewinds and offers play again.
  view.playEvent();
  // playEvent() has already turned isPlay() false, so this wait cannot pass on the old state: it
  // ends when the view itself goes back to offering play.
  ASSERT_TRUE(WaitFor([&] { return view.isPlay(); }, kMediaWaitMs));
  EXPECT_TRUE(OffersPlay(view.playButton()));
  EXPECT_EQ(view.timer(), nullptr);
  EXPECT_EQ(view.videoSlider()->value(), 0);
  EXPECT_EQ(view.TimerBeginText()->text(), "00:00:00");
  EXPECT_EQ(failures, 0);
}

TEST(SoundPlayView, ButtonsDoNothingWithoutAPlayer) {
  TestApplication();
  SoundPlayView view;
  // With no sound loaded, play must change neither isPlay() nor the timer, or the view would claim
  // to play with nothing to play.
  view.playEvent();
  view.StopEvent();
  view.videoSlider()->setValue(5);
  EXPECT_TRUE(view.isPlay());
  EXPECT_EQ(view.timer(), nullptr);
}

// A sound larger than one answer may carry plays from its copy in the preview cache: its whole
// contents are never asked for.
TEST(NSWindowPlaySound, PlayerOrFailureText) {
  TestApplication();
  const struct {
    const char* name;
    std::optional<PreviewBytes> contents;
    bool plays;
    bool large;
  } cases[] = {
      {"tone.mp3", ReadFixture("media/tone.mp3"), true, false},
      {"tone.wav", ReadFixture("media/tone.wav"), true, false},
      {"gone.mp3", std::nullopt, false, false},
      {"empty.wav", PreviewBytes{}, false, false},
      {"noise.mp3", PreviewBytes(4096, 0x5a), false, false},
      {"long.wav", ReadFixture("media/tone.wav"), true, true},
      {"long-gone.mp3", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    FakeSource fake;
    fake.contents = c.contents;
    if (!c.contents) fake.recoverError = "unreadable";
    NSWindowPlaySound window;
    // Only the stated size is large: one byte over the limit, while the bytes stay those of the
    // short tone. The choice between whole contents and a copy therefore rests on the found file's
    // size.
    const uint64_t size = c.large ? PreviewSource::kWholeContentsLimit + 1 : c.contents ? c.contents->size() : 0;
    window.ShowFilePreview(FoundFile(c.name, size), fake.Make(c.name));
    if (c.plays) {
      ASSERT_TRUE(
          WaitFor([&] { return window.PlayView() && window.PlayView()->videoSlider()->maximum() > 0; }, kMediaWaitMs))
          << c.name;
      EXPECT_TRUE(window.LoadingText()->isHidden()) << c.name;
      EXPECT_TRUE(window.PlayView()->isVisible()) << c.name;
      if (std::string(c.name) == "tone.mp3") Screenshot(window, "preview-sound");
    } else {
      ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() == Tr("FileIsNoExists"); }, kMediaWaitMs))
          << c.name;
      // The failure text may show before the view is gone, so its removal is waited for and not
      // checked at once.
      EXPECT_TRUE(WaitFor([&] { return window.PlayView() == nullptr; })) << c.name;
      EXPECT_TRUE(window.LoadingText()->isVisible()) << c.name;
    }
    // One request per case, failures included: nothing is asked for twice. A large sound also has
    // one copy asked for, even when that copy fails, and a small one has none.
    EXPECT_EQ(fake.requests, 1) << c.name;
    EXPECT_EQ(fake.recovered.size(), c.large ? 1u : 0u) << c.name;
  }
}

TEST(NSWindowPlayVideo, PlaysTheCopyInThePreviewCache) {
  TestApplication();
  FakeSource fake;
  fake.contents = ReadFixture("media/clip.mp4");
  NSPreviewWindows windows;
  // The handler holds the fake by reference, which is sound because the fake is declared before
  // the windows and so outlives them.
  windows.handlerSource = [&](const NSFileDataPtr&, const NSDiskModelPtr&) { return fake.Make("clip.mp4"); };
  windows.PreviewEvent(FoundFile("clip.mp4", fake.contents->size()), nullptr);
  // The window belongs to NSPreviewWindows. A QPointer turns null when it is deleted, which the
  // last check relies on.
  QPointer<NSWindowPlayVideo> window = qobject_cast<NSWindowPlayVideo*>(windows.OpenPreview());
  ASSERT_TRUE(window);
  // The copy is asked for during PreviewEvent itself, so it is checked without a wait;
  // CachedCopy() is set later and needs one.
  ASSERT_EQ(fake.recovered.size(), 1u);
  const std::filesystem::path copy(fake.recovered[0]);
  EXPECT_EQ(copy.filename(), ".clip.mp4");
  ASSERT_TRUE(WaitFor([&] { return window->CachedCopy() != nullptr; }));
  EXPECT_EQ(window->CachedCopy()->Path(), fake.recovered[0]);
  // Noted now, because after closing there is no window left to ask for the folder.
  const std::string folder = window->CachedCopy()->Folder();

  ASSERT_TRUE(WaitFor([&] { return window->PlayVideo() && window->PlayVideo()->isVisible(); }, kMediaWaitMs));
  XSMediaPlayer* player = window->PlayVideo();
  EXPECT_TRUE(window->LoadingText()->isHidden());
  EXPECT_EQ(player->totalTime(), "00:02");
  EXPECT_EQ(player->TimeTextField()->text(), "00:00/00:02");
  // The video opens stopped at its start with the player already visible; playback waits for the
  // button.
  EXPECT_EQ(player->playState(), XSMediaPlayer::Stopped);
  EXPECT_TRUE(player->playButton()->isEnabled());
  Screenshot(*window, "preview-video");

  player->PlayButtonEvent();
  EXPECT_EQ(player->playState(), XSMediaPlayer::Playing);
  EXPECT_FALSE(OffersPlay(player->playButton()));
  ASSERT_TRUE(WaitFor([&] { return player->TimeTextField()->text() == "00:01/00:02"; }, kMediaWaitMs));
  player->PlayButtonEvent();
  EXPECT_EQ(player->playState(), XSMediaPlayer::Paused);
  EXPECT_TRUE(OffersPlay(player->playButton()));
  // A seek from the slider always plays; the end rewinds and offers play.
  player->videoSlider()->setValue(player->videoSlider()->value() == 0 ? 1000 : 0);
  // The value set above differs from the current one on purpose: a Qt slider signals nothing when
  // given the value it already has, so no seek would follow and the state would stay Paused.
  EXPECT_EQ(player->playState(), XSMediaPlayer::Playing);
  ASSERT_TRUE(WaitFor([&] { return player->playState() == XSMediaPlayer::Stopped; }, kMediaWaitMs));
  EXPECT_TRUE(OffersPlay(player->playButton()));
  EXPECT_EQ(player->videoSlider()->value(), 0);

  // Closing lets go of the copy: its folder goes.
  windows.ClosePreView();
  // The folder is gone as soon as ClosePreView() returns, while the window object may be deleted
  // later, once events run.
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(WaitFor([&] { return window.isNull(); }));
}

// A video found on a mounted scanned volume that also holds the user's cache folder: the copy the
// player plays goes to the runtime folder, written by the real service, and nothing at all lands
// on the volume; closing the window removes the copy.
TEST(NSWindowPlayVideo, TheCopyOfAVideoFromTheScannedVolumeGoesOffIt) {
  TestApplication();
  const PreviewBytes clip = ReadFixture("media/clip.mp4");
  FoundOnScannedVolume found(clip, "holiday.mp4", "mp4");
  NSWindowPlayVideo window;
  window.ShowFilePreview(found.file, ServicePreviewSource(found.file, found.disk));
  ASSERT_TRUE(WaitFor([&] { return window.PlayVideo() && window.PlayVideo()->isVisible(); }, kMediaWaitMs));
  ASSERT_TRUE(window.CachedCopy());
  const std::string copy = window.CachedCopy()->Path();
  // rfind with position 0 tries only the start of the string, so a result of 0 means that the path
  // begins with the runtime folder.
  EXPECT_EQ(copy.rfind(found.runtime.path() + "/Mirendale/.Preview/", 0), 0u) << copy;
  EXPECT_EQ(std::filesystem::path(copy).filename(), ".holiday.mp4");
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(PreviewBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), clip);
  // Looked at while the copy still exists: after Clear() a copy wrongly made on the volume could
  // already be gone.
  EXPECT_EQ(found.OnTheVolume(), std::vector<std::string>{});
  window.Clear();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path()));
}

// The cases fail at different stages: contents the player cannot show, a copy that cannot be
// written, and the name "..", from which no copy name can be made though the contents are good.
TEST(NSWindowPlayVideo, FailuresShowTheFailureText) {
  TestApplication();
  const struct {
    const char* name;
    const char* fixture;
    std::optional<std::string> recoverError;
  } cases[] = {
      {"no-picture.mp4", "media/no-picture.mp4", std::nullopt},
      {"broken.mp4", nullptr, std::nullopt},
      {"clip.mp4", "media/clip.mp4", std::string("write failed")},
      {"..", "media/clip.mp4", std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSource fake;
    // Without a fixture the contents are 2048 equal bytes, which are no video but still get as far
    // as the player.
    fake.contents = c.fixture ? ReadFixture(c.fixture) : PreviewBytes(2048, 0x33);
    fake.recoverError = c.recoverError;
    NSWindowPlayVideo window;
    window.ShowFilePreview(FoundFile(c.name, fake.contents->size()), fake.Make(c.name));
    ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() == Tr("FileIsNoExists"); }, kMediaWaitMs)) << c.name;
    EXPECT_TRUE(window.LoadingText()->isVisible()) << c.name;
    // Depending on the stage that failed, the player was never made or was made and stays hidden;
    // both are right.
    EXPECT_TRUE(!window.PlayVideo() || window.PlayVideo()->isHidden()) << c.name;
  }
}

TEST(XSMediaPlayer, PlaysAVideoHeldInMemory) {
  TestApplication();
  XSMediaPlayer player;
  player.resize(480, 320);
  bool ready = false;
  bool failed = false;
  player.handlerPlayerReady = [&] { ready = true; };
  player.handlerPlayerStatusFailed = [&] { failed = true; };
  player.playWithData(ReadFixture("media/clip.mp4"));
  // Waiting for either handler lets a failure end the wait at once instead of using up the whole
  // time; the next check tells which one it was.
  ASSERT_TRUE(WaitFor([&] { return ready || failed; }, kMediaWaitMs));
  EXPECT_TRUE(ready);
  EXPECT_EQ(player.totalTime(), "00:02");
  player.PlayButtonEvent();
  ASSERT_TRUE(WaitFor([&] { return player.player()->Position() > 0; }, kMediaWaitMs));
  // Called in the middle of playback on purpose: del() must let go of a running player, leaving
  // player() null.
  player.del();
  EXPECT_EQ(player.player(), nullptr);
}
