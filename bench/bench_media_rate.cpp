// How well a 1080p H.264 video at 30 frames a second plays in the preview's player: it plays for
// 20 s in an XSMediaPlayer, and the frames its view paints are counted, with the processor time of
// this process and of the player process meanwhile; then the same for Qt Multimedia's player
// (GStreamer, in this process) drawing into a video widget, its frames counted as its sink takes
// them. The clip is made by the `ffmpeg` tool of the makers.

#include "BenchScratch.h"
#include "MediaFrameView.h"
#include "MediaPlayback.h"
#include "RunEventLoop.h"
#include "XSMediaPlayer.h"

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Shorter than the 25 s clip that MakeClip produces, so a player keeping pace is still playing
// when the measurement ends.
constexpr int kPlayMs = 20000;
constexpr int kWaitMs = 30000;

// The condition never holds, so the loop runs for the full time, and events such as paints and
// frame signals keep being delivered meanwhile.
void RunFor(int ms) {
  RunEventLoopUntil([] { return false; }, ms);
}

// RUSAGE_SELF sums all threads of this process but no child process, so the player process has to
// be measured separately through ProcessCpuSeconds.
double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A live process's user and system time.
double ProcessCpuSeconds(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The second field is the command name in parentheses, which may itself hold spaces or
  // parentheses. Only the last closing one reliably marks its end.
  const size_t name = line.rfind(')');
  if (name == std::string::npos) return 0;
  std::istringstream fields(line.substr(name + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // Skipping the parenthesis and the space leaves field 3 as the first word, hence the start at 3.
  // Fields 14 and 15 are user and system time in clock ticks: at 100 ticks a second, 250 and 50
  // make 3.0 s.
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) user = std::stoull(field);
    if (k == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts paint events as an event filter. Returning false passes each event on, so the watched
// view still paints itself.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Answers the clip's path, or an empty string when the command fails or leaves no file; main then
// skips both measurements.
std::string MakeClip(const std::filesystem::path& folder) {
  const std::string path = (folder / "full-hd-30.mp4").string();
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=25 "
      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=25 -c:v libx264 -preset veryfast "
      "-pix_fmt yuv420p -c:a aac -shortest '" +
      path + "' </dev/null";
  if (std::system(command.c_str()) == 0 && std::filesystem::exists(path)) return path;
  std::printf("no clip (the ffmpeg tool is missing)\n");
  return {};
}

void PlayerRate(const std::string& clip) {
  XSMediaPlayer player;
  player.resize(960, 572);
  player.show();
  bool ready = false;
  // Set before the asset, so that a ready call cannot come before there is a handler for it.
  player.handlerPlayerReady = [&] { ready = true; };
  player.setVideoAsset(QUrl::fromLocalFile(QString::fromStdString(clip)));
  if (!RunEventLoopUntil([&] { return ready; }, kWaitMs)) {
    std::printf("player: the clip did not load\n");
    return;
  }
  // Installed only once the clip is ready, which keeps paints during loading out of the count.
  PaintCounter counter;
  player.VideoView()->installEventFilter(&counter);
  const pid_t pid = player.player()->PlayerPid();
  const double ownBefore = OwnCpuSeconds(), playerBefore = ProcessCpuSeconds(pid);
  player.PlayButtonEvent();
  QElapsedTimer timer;
  timer.start();
  RunFor(kPlayMs);
  // The rates divide by the time that really passed, not by kPlayMs. For example, 600 paints and 5
  // s of processor time over 20.0 s give 30.0 frames a second and 0.25 of a core.
  const double seconds = timer.elapsed() / 1000.0;
  const double own = OwnCpuSeconds() - ownBefore, child = ProcessCpuSeconds(pid) - playerBefore;
  std::printf("player process: %.1f frames shown a second; processor %.2f of a core (application %.2f, player %.2f)\n",
              counter.paints / seconds, (own + child) / seconds, own / seconds, child / seconds);
}

void QtRate(const std::string& clip) {
  QVideoWidget widget;
  widget.resize(960, 540);
  widget.show();
  QMediaPlayer player;
  QAudioOutput output;
  output.setVolume(0);
  player.setAudioOutput(&output);
  player.setVideoOutput(&widget);
  int frames = 0;
  QObject::connect(widget.videoSink(), &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
    if (frame.isValid()) ++frames;
  });
  player.setSource(QUrl::fromLocalFile(QString::fromStdString(clip)));
  // Invalid media also ends the wait, so a clip that cannot be loaded does not use up the whole
  // limit; the second check then tells the two outcomes apart.
  if (!RunEventLoopUntil(
          [&] {
            return player.mediaStatus() == QMediaPlayer::LoadedMedia ||
                   player.mediaStatus() == QMediaPlayer::InvalidMedia;
          },
          kWaitMs) ||
      player.mediaStatus() != QMediaPlayer::LoadedMedia) {
    std::printf("Qt Multimedia: the clip did not load\n");
    return;
  }
  const double before = OwnCpuSeconds();
  player.play();
  QElapsedTimer timer;
  timer.start();
  RunFor(kPlayMs);
  const double seconds = timer.elapsed() / 1000.0;
  std::printf("Qt Multimedia:  %.1f frames shown a second; processor %.2f of a core\n", frames / seconds,
              (OwnCpuSeconds() - before) / seconds);
  player.stop();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<BenchScratch> scratch = MakeBenchScratch();
  if (!scratch) return 1;
  // Must come before the QApplication, which picks its platform when constructed. A platform
  // already chosen in the environment is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int code = 1;
  {
    QApplication application(argc, argv);
    const std::string clip = MakeClip(scratch->scratch);
    if (!clip.empty()) {
      PlayerRate(clip);
      QtRate(clip);
      code = 0;
    }
  }
  std::filesystem::remove_all(scratch->scratch);
  return code;
}
