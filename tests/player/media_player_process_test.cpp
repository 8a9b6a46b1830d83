// Found sounds and videos decoded by the player program: their length, their first frame and
// samples, a seek, bytes that are neither, and a player that dies or hangs.

#include "MediaBytes.h"
#include "MediaPlayerProcess.h"
#include "OwnChildren.h"
#include "RefusedKinds.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace {

struct Played {
  int videoUnits = 0;
  int audioUnits = 0;
  int64_t firstVideoUs = -1;
  int64_t firstAudioUs = -1;
  int64_t lastUs = -1;
  uint64_t audioBytes = 0;
  bool ended = false;
};

// Decodes up to `most` units.
std::optional<Played> PlayUnits(MediaPlayerProcess& player, int most) {
  Played played;
  for (int k = 0; k < most; ++k) {
    const std::optional<MediaUnit> unit = player.Next();
    if (!unit) return std::nullopt;
    if (unit->kind == MediaUnit::Kind::end) {
      played.ended = true;
      break;
    }
    played.lastUs = unit->timeUs;
    if (unit->kind == MediaUnit::Kind::video) {
      if (played.videoUnits++ == 0) played.firstVideoUs = unit->timeUs;
    } else {
      if (played.audioUnits++ == 0) played.firstAudioUs = unit->timeUs;
      played.audioBytes += unit->byteCount;
    }
  }
  return played;
}

// The player's processor time as the kernel holds it (its soft limit, in seconds); -1 when unread.
long ProcessorSeconds(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max cpu time", 0) != 0) continue;
    std::istringstream fields(line.substr(12));
    std::string soft;
    fields >> soft;
    return soft == "unlimited" ? LONG_MAX : std::stol(soft);
  }
  return -1;
}

// Cuts the player off once `after` has passed, unless the test is done first: a call that would
// wait for ever fails the test instead.
class Watchdog {
 public:
  Watchdog(MediaPlayerProcess& player, std::chrono::seconds after)
      : thread_([this, &player, after] {
          std::unique_lock<std::mutex> held(lock_);
          if (!changed_.wait_for(held, after, [this] { return done_; })) player.Interrupt();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> held(lock_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

TEST(MediaPlayerProcess, LengthFramesSamplesAndSeek) {
  const struct {
    const char* fixture;
    int64_t lengthMs;
    bool video;
    bool audio;
    int64_t seekMs;
  } cases[] = {
      {"media/tone.wav", 1500, false, true, 1000},
      {"media/tone.mp3", 3000, false, true, 2000},
      {"media/clip.mp4", 2000, true, true, 1000},
      {"media/no-picture.mp4", 1000, false, true, 500},
      // A 4096 x 4096 frame has more pixels than the player's budget: refused before its decoder
      // opens, the file plays its sound alone.
      {"media/huge-frame.mp4", 1000, false, true, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::vector<uint8_t> bytes = FixtureBytes(c.fixture);
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(bytes);
    ASSERT_TRUE(player);
    const std::optional<MediaInfo> info = player->Open();
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->lengthUs / 1000, c.lengthMs, 100);
    EXPECT_EQ(info->hasVideo, c.video);
    EXPECT_EQ(info->hasAudio, c.audio);
    if (c.video) {
      EXPECT_EQ(info->width, 160u);
      EXPECT_EQ(info->height, 120u);
    }
    // Its processor time is bounded by the file's length: a few seconds' file, the least.
    EXPECT_EQ(ProcessorSeconds(player->Pid()), 30);

    // The first frame: the start of the picture, the whole of it.
    const std::optional<Played> start = PlayUnits(*player, 10000);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->ended);
    EXPECT_EQ(start->videoUnits > 0, c.video);
    if (c.video) {
      EXPECT_LT(start->firstVideoUs, 50000);
      EXPECT_EQ(start->videoUnits, 20);  // 10 frames a second for 2 s
    }
    if (c.audio) {
      EXPECT_LT(start->firstAudioUs, 50000);
      // All of the sound, as 16-bit stereo at the wire's rate.
      const double seconds = double(start->audioBytes) / (player_wire::kSampleRate * player_wire::kBytesPerSampleFrame);
      EXPECT_NEAR(seconds * 1000, c.lengthMs, 120);
    }

    // After a seek the units start at its time, not before.
    ASSERT_TRUE(player->Seek(c.seekMs * 1000));
    const std::optional<Played> after = PlayUnits(*player, 10000);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->ended);
    const int64_t first = c.video ? after->firstVideoUs : after->firstAudioUs;
    EXPECT_GE(first, c.seekMs * 1000 - 70000);
    EXPECT_LE(first, c.seekMs * 1000 + 110000);
    // And back to the start.
    ASSERT_TRUE(player->Seek(0));
    const std::optional<Played> again = PlayUnits(*player, 3);
    ASSERT_TRUE(again);
    EXPECT_LT(c.video ? again->firstVideoUs : again->firstAudioUs, 50000);
  }
}

TEST(MediaPlayerProcess, FirstFrameHoldsThePicture) {
  const std::vector<uint8_t> bytes = FixtureBytes("media/clip.mp4");
  std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(bytes);
  ASSERT_TRUE(player && player->Open());
  std::optional<MediaUnit> unit;
  do {
    unit = player->Next();
    ASSERT_TRUE(unit);
  } while (unit->kind == MediaUnit::Kind::audio);
  ASSERT_EQ(unit->kind, MediaUnit::Kind::video);
  ASSERT_EQ(unit->byteCount, 160u * 120 * 4);
  // The test pattern: opaque, of many colours.
  bool opaque = true;
  std::set<uint32_t> colours;
  for (uint32_t k = 0; k < unit->byteCount; k += 4) {
    opaque = opaque && unit->bytes[k + 3] == 255;
    colours.insert(uint32_t{unit->bytes[k]} << 16 | uint32_t{unit->bytes[k + 1]} << 8 | unit->bytes[k + 2]);
  }
  EXPECT_TRUE(opaque);
  EXPECT_GT(colours.size(), 20u);
}

// A picture, noise, a playlist or nothing named as a video is refused: no length, no stream the
// player reads.
TEST(MediaPlayerProcess, BytesThatAreNoSoundOrVideo) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a JPEG", FixtureBytes("carving/sample.jpg")},
      {"noise", std::vector<uint8_t>(4096, 0x5a)},
      {"one byte", std::vector<uint8_t>(1, 0)},
      // A playlist naming a real sound elsewhere: only the found bytes are ever read.
      {"a playlist",
       [] {
         const std::string text =
             "ffconcat version 1.0\nfile '" + std::string(MIRENDALE_FIXTURE_DIR) + "/media/tone.wav'\n";
         return std::vector<uint8_t>(text.begin(), text.end());
       }()},
      {"a cut video",
       [] {
         std::vector<uint8_t> clip = FixtureBytes("media/clip.mp4");
         clip.resize(300);
         return clip;
       }()},
  };
  for (const auto& c : cases) {
    std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(c.bytes);
    ASSERT_TRUE(player) << c.name;
    const std::optional<MediaInfo> info = player->Open();
    EXPECT_TRUE(!info || info->lengthUs <= 0 || !info->hasVideo) << c.name;
    if (std::string(c.name) == "a playlist") {
      EXPECT_FALSE(info);
    }
  }
}

// Files of kinds the previews do not show are refused at their open, within its time.
TEST(MediaPlayerProcess, KindsThePreviewsDoNotShowAreRefusedAtTheirOpen) {
  using namespace std::chrono_literals;
  for (const RefusedKind& c : RefusedKinds()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(c.bytes);
    ASSERT_TRUE(player);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(player->Open());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 12s);
  }
}

// A found file on a slow disk: a read takes longer than the player's whole time. What the disk
// takes is not the player's: it opens and plays.
TEST(MediaPlayerProcess, ASlowDiskIsNotAPlayerThatHangs) {
  using namespace std::chrono_literals;
  const std::vector<uint8_t> bytes = FixtureBytes("media/clip.mp4");
  const MediaPlayerProcess::ByteReader fast = ServedFrom(bytes);
  MediaPlayerProcess::Options options;
  options.size = bytes.size();
  options.answerTime = 1s;
  std::unique_ptr<MediaPlayerProcess> player =
      MediaPlayerProcess::Start(options, [&fast](uint64_t offset, uint8_t* into, uint32_t length) {
        std::this_thread::sleep_for(1500ms);
        return fast(offset, into, length);
      });
  ASSERT_TRUE(player);
  ASSERT_TRUE(player->Open());
  const std::optional<MediaUnit> first = player->Next();
  ASSERT_TRUE(first);
  EXPECT_NE(first->kind, MediaUnit::Kind::end);
}

// A player that dies mid-play and one that hangs: the call under way fails, the hung one at its
// time, and every later call at once.
TEST(MediaPlayerProcess, DiesOrHangsMidPlay) {
  using namespace std::chrono_literals;
  const std::vector<uint8_t> bytes = FixtureBytes("media/clip.mp4");
  for (const bool hangs : {false, true}) {
    SCOPED_TRACE(hangs ? "hangs" : "dies");
    if (hangs) UseMediaPlayerProgram(STAND_IN_PLAYER, 1s);
    std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(bytes);
    UseMediaPlayerProgram({}, 0ms);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->Open());
    ASSERT_TRUE(player->Next());
    ASSERT_TRUE(player->Next());
    if (!hangs) {
      ASSERT_EQ(kill(player->Pid(), SIGKILL), 0);
    }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(player->Next());
    const auto took = std::chrono::steady_clock::now() - before;
    if (hangs) {
      EXPECT_GE(took, 1s);
    }
    EXPECT_LT(took, 30s);
    EXPECT_FALSE(player->Seek(0));
    EXPECT_FALSE(player->Next());
  }
}

// A player that misbehaves after an honest open - stops within a reply or a read request, reads
// without end, never takes the answers to its reads, or replies with what its open did not
// announce - has its call fail within its time, however its reads go on, and is ended; one that
// keeps more processor time than its file's length allows fails its open.
TEST(MediaPlayerProcess, APlayerThatMisbehavesHasItsCallFailWithinItsTime) {
  using namespace std::chrono_literals;
  const struct {
    char misdeed;  // stand_in_player.cpp
    const char* name;
    std::chrono::milliseconds answerTime;
  } cases[] = {
      {'p', "half a reply", 2s},
      {'b', "a read request's first byte", 2s},
      {'r', "reads without end", 2s},
      {'u', "reads whose answers it never takes", 2s},
      // Its reads' total ends it, far within its time.
      {'a', "reads the file over and over", 60s},
      {'w', "a frame wider than announced", 2s},
      {'v', "a frame for a file without video", 2s},
      {'f', "a time near the largest", 2s},
      {'c', "keeps its processor time", 2s},
  };
  std::vector<uint8_t> bytes(2 << 20, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes[0] = static_cast<uint8_t>(c.misdeed);
    std::atomic<uint64_t> read{0};
    MediaPlayerProcess::Options options;
    options.size = bytes.size();
    options.program = STAND_IN_PLAYER;
    options.answerTime = c.answerTime;
    const MediaPlayerProcess::ByteReader served = ServedFrom(bytes);
    std::unique_ptr<MediaPlayerProcess> player =
        MediaPlayerProcess::Start(options, [&](uint64_t offset, uint8_t* into, uint32_t length) {
          const int64_t got = served(offset, into, length);
          read += static_cast<uint64_t>(std::max<int64_t>(got, 0));
          return got;
        });
    ASSERT_TRUE(player);
    if (c.misdeed == 'c') {
      EXPECT_FALSE(player->Open());
      EXPECT_FALSE(player->Next());
      continue;
    }
    ASSERT_TRUE(player->Open());
    const auto before = std::chrono::steady_clock::now();
    {
      Watchdog watchdog(*player, 15s);
      EXPECT_FALSE(player->Next());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 12s);
    // At most four times the file and 16 MiB.
    EXPECT_LE(read.load(), 4 * bytes.size() + (16u << 20));
    EXPECT_FALSE(player->Next());
  }
}

// A player busy or hung, cut off from another thread, ends the call under way at once.
TEST(MediaPlayerProcess, InterruptedFromAnotherThread) {
  using namespace std::chrono_literals;
  const std::vector<uint8_t> bytes = FixtureBytes("media/clip.mp4");
  UseMediaPlayerProgram(STAND_IN_PLAYER, 60s);
  std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(bytes);
  UseMediaPlayerProgram({}, 0ms);
  ASSERT_TRUE(player && player->Open() && player->Next() && player->Next());
  std::thread cut([&] {
    std::this_thread::sleep_for(200ms);
    player->Interrupt();
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(player->Next());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
  cut.join();
}

// A spare player, made ready before its file is known, is the one the next start takes; a spare
// that died meanwhile is not taken: a new one plays.
TEST(MediaPlayerProcess, TheSpareIsTakenUnlessItDied) {
  const std::vector<uint8_t> bytes = FixtureBytes("media/tone.wav");
  const auto spares = [] {
    std::set<pid_t> found;
    for (const pid_t child : OwnChildren()) {
      if (ProgramOf(child).rfind("MirendaleMedia", 0) == 0 &&
          ProcFirstLine("/proc/" + std::to_string(child) + "/stat").find(" Z ") == std::string::npos)
        found.insert(child);
    }
    return found;
  };
  for (const bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "died" : "waiting");
    // Made ready again until it is seen: on a loaded machine one may not be seen at once, which
    // costs a later start only its own spawn.
    std::set<pid_t> ready;
    for (int k = 0; k < 100 && ready.empty(); ++k) {
      PrepareMediaPlayer();
      ready = spares();
      if (ready.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(ready.size(), 1u);
    if (dies) {
      ASSERT_EQ(kill(*ready.begin(), SIGKILL), 0);
      for (int k = 0; k < 1000 && spares().count(*ready.begin()) != 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(bytes);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->Pid() == *ready.begin(), !dies);
    const std::optional<MediaInfo> info = player->Open();
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->lengthUs / 1000, 1500, 100);
  }
}
