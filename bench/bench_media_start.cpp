// How soon a found sound and a found video start through the media player process, against Qt
// Multimedia's player (GStreamer, in this process) on the same files in the same run, median of
// several runs each a second apart, after one of each (the first player of a session starts cold;
// each start then makes the next one ready, as the application does):
//   sound: from the start to the first decoded samples (the player's first audio unit; Qt's
//          BufferedMedia once playing);
//   video: from the start to the first frame shown (MediaPlayback's FrameShown; Qt's first frame
//          in a video sink once paused).
// Then how fast the player decodes a 1080p H.264 video and hands its frames over (made by the
// `ffmpeg` tool): real time when its frames per second pass the clip's 30.

#include "MediaByteSource.h"
#include "MediaPlayback.h"
#include "MediaPlayerProcess.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 7;
constexpr int kWaitMs = 20000;
constexpr double kBetweenMs = 1000;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

PreviewBytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return PreviewBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Done>
bool Spin(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > kWaitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double PlayerFirstSamplesMs(const PreviewBytes& bytes) {
  const Clock::time_point start = Clock::now();
  MediaByteSource source = MediaBytesInMemory(bytes);
  MediaPlayerProcess::Options options;
  options.size = source.size;
  std::unique_ptr<MediaPlayerProcess> player = MediaPlayerProcess::Start(options, source.read);
  // As the application does: the next one made ready.
  PrepareMediaPlayer();
  if (!player || !player->Open()) return -1;
  for (;;) {
    const std::optional<MediaUnit> unit = player->Next();
    if (!unit || unit->kind == MediaUnit::Kind::end) return -1;
    if (unit->kind == MediaUnit::Kind::audio) return MsSince(start);
  }
}

double QtFirstSamplesMs(const PreviewBytes& bytes) {
  QByteArray held(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer device(&held);
  device.open(QIODevice::ReadOnly);
  const Clock::time_point start = Clock::now();
  QMediaPlayer player;
  QAudioOutput output;
  output.setVolume(0);
  player.setAudioOutput(&output);
  player.setSourceDevice(&device, QUrl(QStringLiteral("sound")));
  player.play();
  const bool buffered = Spin([&] {
    return player.mediaStatus() == QMediaPlayer::BufferedMedia || player.mediaStatus() == QMediaPlayer::InvalidMedia;
  });
  const double ms = MsSince(start);
  return buffered && player.mediaStatus() == QMediaPlayer::BufferedMedia ? ms : -1;
}

double PlayerFirstFrameMs(const std::string& path) {
  const Clock::time_point start = Clock::now();
  MediaPlayback playback;
  bool shown = false;
  bool failed = false;
  QObject::connect(&playback, &MediaPlayback::FrameShown, [&] { shown = true; });
  QObject::connect(&playback, &MediaPlayback::Failed, [&] { failed = true; });
  std::optional<MediaByteSource> source = MediaBytesOfFile(QString::fromStdString(path));
  if (!source) return -1;
  playback.Load(std::move(*source));
  return Spin([&] { return shown || failed; }) && shown ? MsSince(start) : -1;
}

double QtFirstFrameMs(const std::string& path) {
  const Clock::time_point start = Clock::now();
  QMediaPlayer player;
  QAudioOutput output;
  output.setVolume(0);
  QVideoSink sink;
  bool shown = false;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
    if (frame.isValid()) shown = true;
  });
  player.setAudioOutput(&output);
  player.setVideoOutput(&sink);
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::LoadedMedia) player.pause();
  });
  player.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  return Spin([&] { return shown || player.mediaStatus() == QMediaPlayer::InvalidMedia; }) && shown ? MsSince(start)
                                                                                                    : -1;
}

// A 1080p H.264 clip of `seconds` at 30 frames a second, in `folder`; empty when it cannot be made.
std::string MakeFullHdClip(const std::filesystem::path& folder, int seconds) {
  const std::string path = (folder / "full-hd.mp4").string();
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=" +
      std::to_string(seconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + path + "' </dev/null";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(path) ? path : std::string();
}

// Every frame of the clip decoded, scaled and copied out as the playback's thread does.
void DecodeSpeed(const std::string& path) {
  std::optional<MediaByteSource> source = MediaBytesOfFile(QString::fromStdString(path));
  if (!source) return;
  MediaPlayerProcess::Options options;
  options.size = source->size;
  std::unique_ptr<MediaPlayerProcess> player = MediaPlayerProcess::Start(options, source->read);
  if (!player || !player->Open()) {
    std::printf("1080p H.264: the player could not open the clip\n");
    return;
  }
  const Clock::time_point start = Clock::now();
  int frames = 0;
  QImage image(1920, 1080, QImage::Format_RGBA8888);
  for (;;) {
    const std::optional<MediaUnit> unit = player->Next();
    if (!unit || unit->kind == MediaUnit::Kind::end) break;
    if (unit->kind != MediaUnit::Kind::video) continue;
    std::memcpy(image.bits(), unit->bytes, std::min<size_t>(unit->byteCount, image.sizeInBytes()));
    ++frames;
  }
  const double seconds = MsSince(start) / 1000;
  const double fps = frames / seconds;
  std::printf("1080p H.264 (30 fps): %d frames decoded and handed over in %.2f s: %.0f frames/s, %s\n", frames, seconds,
              fps, fps >= 30 ? "real time" : "NOT real time");
}

int Run(int argc, char** argv, const std::filesystem::path& folder) {
  QGuiApplication application(argc, argv);
  const std::string media = std::string(MIRENDALE_FIXTURE_DIR) + "/media/";
  const PreviewBytes sound = Read(media + "tone.mp3");
  const std::string video = media + "clip.mp4";

  std::vector<double> playerSound, qtSound, playerVideo, qtVideo;
  const double coldSound = PlayerFirstSamplesMs(sound);
  QtFirstSamplesMs(sound);
  QtFirstFrameMs(video);
  std::printf("sound, first samples of a session's first player (cold): %.1f ms\n", coldSound);
  // Alternated, so that neither has the machine quieter.
  // A second between previews, as a person opens them: the spare has loaded meanwhile.
  const auto pause = [] { Spin([start = Clock::now()] { return MsSince(start) > kBetweenMs; }); };
  for (int run = 0; run < kRuns; ++run) {
    pause();
    playerSound.push_back(PlayerFirstSamplesMs(sound));
    pause();
    qtSound.push_back(QtFirstSamplesMs(sound));
    pause();
    playerVideo.push_back(PlayerFirstFrameMs(video));
    pause();
    qtVideo.push_back(QtFirstFrameMs(video));
  }
  const double ps = Median(playerSound), qs = Median(qtSound), pv = Median(playerVideo), qv = Median(qtVideo);
  std::printf("sound, first samples: player process %.1f ms, Qt Multimedia %.1f ms: ratio %.2f, %+.1f ms\n", ps, qs,
              ps / qs, ps - qs);
  std::printf("video, first frame:   player process %.1f ms, Qt Multimedia %.1f ms: ratio %.2f, %+.1f ms\n", pv, qv,
              pv / qv, pv - qv);

  const std::string clip = MakeFullHdClip(folder, 10);
  if (clip.empty()) {
    std::printf("1080p H.264: no clip (the ffmpeg tool is missing)\n");
  } else {
    DecodeSpeed(clip);
  }
  return ps >= 0 && qs >= 0 && pv >= 0 && qv >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/mirendale-media-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path folder(pattern);
  // Qt's runtime files go to the scratch folder too, and with it.
  setenv("XDG_RUNTIME_DIR", pattern, 1);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int code = Run(argc, argv, folder);
  std::filesystem::remove_all(folder);
  return code;
}
