// Found sounds and videos play in their windows through the media player process: this process
// maps no demuxer or decoder while they play, a picture named as a video is refused, and a player
// that dies or hangs leaves the window saying the file cannot be played.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>

#include "LocalizedText.h"
#include "MediaPlayback.h"
#include "MediaPlayerProcess.h"
#include "NSWindowPlaySound.h"
#include "NSWindowPlayVideo.h"
#include "PreviewTestSupport.h"
#include "SoundPlayView.h"
#include "XSMediaPlayer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMediaWaitMs = 15000;

// The lines of this process's memory map that name one of the words.
std::vector<std::string> MappedLibraries(const std::vector<std::string>& words) {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    for (const std::string& word : words) {
      if (line.find(word) != std::string::npos) found.push_back(line);
    }
  }
  return found;
}

}  // namespace

TEST(FoundMediaProcess, NoDemuxerOrDecoderHereWhileASoundAndAVideoPlay) {
  TestApplication();
  FakeSource sound;
  sound.contents = ReadFixture("media/tone.mp3");
  NSWindowPlaySound soundWindow;
  soundWindow.ShowFilePreview(FoundFile("tone.mp3", sound.contents->size()), sound.Make("tone.mp3"));
  FakeSource video;
  video.contents = ReadFixture("media/clip.mp4");
  NSWindowPlayVideo videoWindow;
  videoWindow.ShowFilePreview(FoundFile("clip.mp4", video.contents->size()), video.Make("clip.mp4"));
  // A JPEG named as a video: refused by the player, decoded by nothing here.
  FakeSource photo;
  photo.contents = ReadFixture("carving/sample.jpg");
  NSWindowPlayVideo photoWindow;
  photoWindow.ShowFilePreview(FoundFile("photo.mp4", photo.contents->size()), photo.Make("photo.mp4"));

  ASSERT_TRUE(WaitFor([&] { return soundWindow.PlayView() && soundWindow.PlayView()->videoSlider()->maximum() > 0; },
                      kMediaWaitMs));
  ASSERT_TRUE(WaitFor([&] { return videoWindow.PlayVideo() && videoWindow.PlayVideo()->isVisible(); }, kMediaWaitMs));
  ASSERT_TRUE(WaitFor([&] { return SaysCannotBePlayed(photoWindow); }, kMediaWaitMs));
  soundWindow.PlayView()->playEvent();
  videoWindow.PlayVideo()->PlayButtonEvent();
  MediaPlayback* soundPlayer = soundWindow.PlayView()->player();
  MediaPlayback* videoPlayer = videoWindow.PlayVideo()->player();
  ASSERT_TRUE(WaitFor([&] { return soundPlayer->Position() > 200 && videoPlayer->Position() > 200; }, kMediaWaitMs));
  ASSERT_TRUE(soundPlayer->IsPlaying() && videoPlayer->IsPlaying());

  EXPECT_EQ(MappedLibraries({"/gstreamer-1.0/", "libavformat", "libavcodec", "libswscale", "libswresample"}),
            std::vector<std::string>{});
  for (const pid_t pid : {soundPlayer->PlayerPid(), videoPlayer->PlayerPid()}) {
    ASSERT_GT(pid, 0);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line) && line.rfind("Uid:", 0) != 0) {}
    unsigned real = 0, effective = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Uid: %u %u", &real, &effective), 2) << line;
    EXPECT_NE(real, 0u);
    EXPECT_NE(effective, 0u);
  }
}

// Either window, its player killed while it plays or a stand-in that stops answering: the window
// says the file cannot be played, and closes at once.
TEST(FoundMediaProcess, APlayerThatDiesOrHangsLeavesTheWindowsWords) {
  TestApplication();
  for (const bool video : {false, true}) {
    for (const bool hangs : {false, true}) {
      SCOPED_TRACE(std::string(video ? "video " : "sound ") + (hangs ? "hangs" : "dies"));
      if (hangs) UseMediaPlayerProgram(STAND_IN_PLAYER, 1s);
      const char* name = video ? "clip.mp4" : "tone.mp3";
      FakeSource fake;
      fake.contents = ReadFixture(video ? "media/clip.mp4" : "media/tone.mp3");
      auto soundWindow = std::make_unique<NSWindowPlaySound>();
      auto videoWindow = std::make_unique<NSWindowPlayVideo>();
      NSPreViewObject& window = video ? static_cast<NSPreViewObject&>(*videoWindow) : *soundWindow;
      window.ShowFilePreview(FoundFile(name, fake.contents->size()), fake.Make(name));
      MediaPlayback* player = nullptr;
      if (video) {
        ASSERT_TRUE(
            WaitFor([&] { return videoWindow->PlayVideo() && videoWindow->PlayVideo()->isVisible(); }, kMediaWaitMs));
        player = videoWindow->PlayVideo()->player();
        videoWindow->PlayVideo()->PlayButtonEvent();
      } else {
        ASSERT_TRUE(
            WaitFor([&] { return soundWindow->PlayView() && soundWindow->PlayView()->videoSlider()->maximum() > 0; },
                    kMediaWaitMs));
        player = soundWindow->PlayView()->player();
        soundWindow->PlayView()->playEvent();
      }
      UseMediaPlayerProgram({}, 0ms);
      if (!hangs) {
        const pid_t pid = player->PlayerPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
      }
      ASSERT_TRUE(WaitFor([&] { return SaysCannotBePlayed(window); }, kMediaWaitMs));
      if (video) {
        EXPECT_TRUE(!videoWindow->PlayVideo() || videoWindow->PlayVideo()->isHidden());
      } else {
        EXPECT_TRUE(WaitFor([&] { return soundWindow->PlayView() == nullptr; }));
      }
      const auto before = std::chrono::steady_clock::now();
      soundWindow.reset();
      videoWindow.reset();
      EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    }
  }
}
