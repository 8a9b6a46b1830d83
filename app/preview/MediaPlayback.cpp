#include "MediaPlayback.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kTickMs = 10;
// Decoded ahead: a few frames and half a second of sound, at most what a badly interleaved file
// needs before the other kind comes.
constexpr size_t kFramesAhead = 6;
constexpr int64_t kSoundAheadUs = 500000;
constexpr size_t kMostFramesAhead = 16;
constexpr int64_t kMostSoundAheadUs = 4000000;
// While frames are being shown, one that comes this far behind the clock is passed over before it
// is copied (the next is due before it could be seen); decoding that falls further behind still
// shows a frame at least this often.
constexpr int64_t kLateUs = 40000;
constexpr qint64 kMostWithoutFrameMs = 100;
// Images of frames shown or passed over, kept for the next frames: no new image, and no fresh
// pages, for each frame.
constexpr size_t kSpareImages = 4;

int64_t SoundUs(qsizetype bytes) {
  return int64_t{bytes} * 1000000 / (player_wire::kSampleRate * player_wire::kBytesPerSampleFrame);
}

int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

// What the player's thread and the main thread share, under one lock. It outlives the playback
// object until the thread has ended.
struct MediaPlayback::Shared {
  struct Frame {
    int64_t us = 0;
    QImage image;
  };
  struct Sound {
    int64_t us = 0;
    int64_t endUs = 0;
    QByteArray samples;
  };

  std::mutex lock;
  std::condition_variable changed;
  std::optional<MediaInfo> info;
  bool failed = false;
  bool atEnd = false;
  int64_t endUs = 0;  // the end of the last unit decoded
  std::deque<Frame> frames;
  std::deque<Sound> sounds;
  int64_t soundUs = 0;
  std::optional<int64_t> seekTo;
  bool quit = false;
  MediaPlayerProcess* player = nullptr;
  std::atomic<pid_t> pid{-1};
  std::thread thread;
  // Frames before this time are passed over uncopied; INT64_MIN: every frame is wanted.
  std::atomic<int64_t> dropBeforeUs{INT64_MIN};
  std::vector<QImage> spareImages;

  // Under the lock: an image for a frame of those sides, a spare one when one fits.
  QImage ImageFor(int width, int height) {
    while (!spareImages.empty()) {
      QImage image = std::move(spareImages.back());
      spareImages.pop_back();
      if (image.width() == width && image.height() == height) return image;
    }
    return QImage(width, height, QImage::Format_RGB32);
  }
  // Under the lock. An image still held elsewhere (the view) is copied before it is written again.
  void Spare(QImage image) {
    if (!image.isNull() && spareImages.size() < kSpareImages) spareImages.push_back(std::move(image));
  }

  bool Room() const {
    const bool wants = (info->hasVideo && frames.size() < kFramesAhead) || (info->hasAudio && soundUs < kSoundAheadUs);
    return wants && frames.size() < kMostFramesAhead && soundUs < kMostSoundAheadUs;
  }
  void Clear() {
    frames.clear();
    sounds.clear();
    soundUs = 0;
    atEnd = false;
    endUs = 0;
  }
  void Run(std::unique_ptr<MediaPlayerProcess> process);
};

void MediaPlayback::Shared::Run(std::unique_ptr<MediaPlayerProcess> process) {
  std::unique_lock<std::mutex> held(lock);
  if (!process || quit) {
    failed = !quit;
    return;
  }
  player = process.get();
  pid = process->Pid();
  held.unlock();
  std::optional<MediaInfo> read = process->Open();
  held.lock();
  if (!read) failed = true;
  info = read;
  while (!failed && !quit) {
    changed.wait(held, [&] { return quit || seekTo || (!atEnd && Room()); });
    if (quit) break;
    if (seekTo) {
      const int64_t to = *seekTo;
      seekTo.reset();
      held.unlock();
      const bool sought = process->Seek(to);
      held.lock();
      Clear();
      dropBeforeUs = INT64_MIN;
      failed = !sought;
      continue;
    }
    held.unlock();
    std::optional<MediaUnit> unit = process->Next();
    Frame frame;
    Sound sound;
    if (unit && unit->kind == MediaUnit::Kind::video) {
      frame.us = unit->timeUs;
      if (unit->timeUs >= dropBeforeUs) {
        held.lock();
        frame.image = ImageFor(static_cast<int>(unit->width), static_cast<int>(unit->height));
        held.unlock();
        if (!frame.image.isNull()) {
          const size_t row = size_t{unit->width} * player_wire::kBytesPerPixel;
          uchar* into = frame.image.bits();
          const auto line = static_cast<size_t>(frame.image.bytesPerLine());
          if (line == row) {
            std::memcpy(into, unit->bytes, row * unit->height);
          } else {
            for (uint32_t y = 0; y < unit->height; ++y) std::memcpy(into + y * line, unit->bytes + y * row, row);
          }
        }
      }
    } else if (unit && unit->kind == MediaUnit::Kind::audio) {
      sound.us = unit->timeUs;
      sound.samples = QByteArray(reinterpret_cast<const char*>(unit->bytes), static_cast<qsizetype>(unit->byteCount));
    }
    held.lock();
    // A unit's time is one the clock counts: the player's process refuses one before the start
    // or past the length it announced (MediaPlayerProcess::Next).
    if (!unit) {
      failed = true;
      break;
    }
    // Decoded before a seek that came meanwhile: not wanted.
    if (seekTo) continue;
    switch (unit->kind) {
      case MediaUnit::Kind::end:
        atEnd = true;
        break;
      case MediaUnit::Kind::video:
        endUs = std::max(endUs, frame.us);
        if (!frame.image.isNull()) frames.push_back(std::move(frame));
        break;
      case MediaUnit::Kind::audio:
        sound.endUs = sound.us + SoundUs(sound.samples.size());
        endUs = std::max(endUs, sound.endUs);
        soundUs += SoundUs(sound.samples.size());
        sounds.push_back(std::move(sound));
        break;
    }
  }
  player = nullptr;
  pid = -1;
  held.unlock();
  // Ends the process, without the lock: the main thread never waits on it for long.
  process.reset();
}

MediaPlayback::MediaPlayback(QObject* parent) : QObject(parent) {
  m_tick = new QTimer(this);
  m_tick->setInterval(kTickMs);
  connect(m_tick, &QTimer::timeout, this, &MediaPlayback::Tick);
}

MediaPlayback::~MediaPlayback() { End(); }

void MediaPlayback::SinkLetGo::operator()(QAudioSink* sink) const {
  sink->stop();
  sink->disconnect();
  sink->deleteLater();
}

void MediaPlayback::End() {
  StopSound();
  delete m_playerEndNotifier;
  m_playerEndNotifier = nullptr;
  if (m_playerEnd >= 0) close(m_playerEnd);
  m_playerEnd = -1;
  if (!m_shared) return;
  {
    std::lock_guard<std::mutex> held(m_shared->lock);
    m_shared->quit = true;
    // A player busy with a command, or hung, is cut off: the thread ends at once.
    if (m_shared->player != nullptr) m_shared->player->Interrupt();
  }
  m_shared->changed.notify_all();
  m_shared->thread.join();
  m_shared.reset();
}

void MediaPlayback::Load(MediaByteSource source, const std::string& program) {
  End();
  m_loaded = m_failed = m_ended = m_playing = m_hasVideo = m_hasAudio = m_anyFrame = false;
  m_durationMs = m_baseUs = 0;
  m_wantFrame = true;
  m_sink.reset();
  m_shownImage = QImage();
  m_shared = std::make_shared<Shared>();
  // Started here, on the main thread, which outlives every player (a player ends with the thread
  // that started it); the next one is made ready once this one has loaded.
  MediaPlayerProcess::Options options;
  options.size = source.size;
  options.program = program;
  m_prepareNext = program.empty();
  std::unique_ptr<MediaPlayerProcess> process = MediaPlayerProcess::Start(options, std::move(source.read));
  if (process) WatchPlayer(process->Pidfd());
  m_shared->thread = std::thread(
      [shared = m_shared.get(), process = std::move(process)]() mutable { shared->Run(std::move(process)); });
  m_tick->start();
}

// A copy of its own: the player's thread closes the player's pidfd when it ends the player.
void MediaPlayback::WatchPlayer(int pidfd) {
  if (pidfd < 0) return;
  m_playerEnd = fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
  if (m_playerEnd < 0) return;
  m_playerEndNotifier = new QSocketNotifier(m_playerEnd, QSocketNotifier::Read, this);
  connect(m_playerEndNotifier, &QSocketNotifier::activated, this, &MediaPlayback::PlayerEnded);
}

// Before End lets go of it, a player ends only when it died or was failed: it cannot play on.
void MediaPlayback::PlayerEnded() {
  m_playerEndNotifier->setEnabled(false);
  {
    std::lock_guard<std::mutex> held(m_shared->lock);
    m_shared->failed = true;
  }
  Tick();
}

pid_t MediaPlayback::PlayerPid() const { return m_shared ? m_shared->pid.load() : -1; }

int64_t MediaPlayback::ClockUs() const {
  return SaturatedAdd(m_baseUs, m_playing ? m_sincePlay.nsecsElapsed() / 1000 : 0);
}

// The clock within the length the file tells: the last samples may run a little past it.
int64_t MediaPlayback::PositionUs() const {
  int64_t us = ClockUs();
  if (m_durationMs > 0) us = std::min<int64_t>(us, m_durationMs * 1000);
  return us;
}

qint64 MediaPlayback::Position() const { return PositionUs() / 1000; }

void MediaPlayback::Play() {
  if (!m_loaded || m_failed || m_playing) return;
  if (m_ended) SetPosition(0);
  m_playing = true;
  m_sincePlay.start();
  m_tick->start();
  if (m_sink && m_sinkInput) m_sink->resume();
}

void MediaPlayback::Pause() {
  if (!m_playing) return;
  if (m_shared) m_shared->dropBeforeUs = INT64_MIN;
  m_baseUs = PositionUs();
  m_playing = false;
  if (m_sink && m_sinkInput) m_sink->suspend();
}

void MediaPlayback::SetPosition(qint64 positionMs) {
  if (!m_shared || m_failed) return;
  // Within the length (held to what microseconds can count) before it is counted in them.
  if (m_durationMs > 0) positionMs = std::min<qint64>(positionMs, m_durationMs);
  m_baseUs = std::clamp<int64_t>(positionMs, 0, INT64_MAX / 1000) * 1000;
  m_sincePlay.start();
  m_ended = false;
  m_wantFrame = true;
  StopSound();
  {
    std::lock_guard<std::mutex> held(m_shared->lock);
    m_shared->Clear();
    m_shared->seekTo = m_baseUs;
    m_shared->dropBeforeUs = INT64_MIN;
  }
  m_shared->changed.notify_all();
  m_tick->start();
}

void MediaPlayback::SetVolume(float volume) {
  m_volume = std::clamp(volume, 0.0f, 1.0f);
  if (m_sink) m_sink->setVolume(m_volume);
}

void MediaPlayback::StopSound() {
  m_soundLeft.clear();
  if (!m_sink) return;
  m_sink->stop();
  m_sinkInput = nullptr;
}

void MediaPlayback::Tick() {
  if (!m_shared || m_failed) return;
  bool justLoaded = false;
  bool failed = false;
  {
    std::lock_guard<std::mutex> held(m_shared->lock);
    // A video whose every frame failed to decode has no picture to show.
    failed = m_shared->failed || (m_hasVideo && !m_anyFrame && m_shared->atEnd && m_shared->frames.empty());
    if (!failed && !m_loaded && m_shared->info) {
      m_loaded = justLoaded = true;
      m_hasVideo = m_shared->info->hasVideo;
      m_hasAudio = m_shared->info->hasAudio;
      m_durationMs = std::max<int64_t>(m_shared->info->lengthUs, 0) / 1000;
    }
  }
  if (failed) {
    m_failed = true;
    m_playing = false;
    m_tick->stop();
    StopSound();
    emit Failed();
    return;
  }
  if (!m_loaded) return;
  if (justLoaded) {
    // A sound output only where the machine has one: without, the sound is timed and dropped.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (m_hasAudio && !device.isNull()) {
      QAudioFormat format;
      format.setSampleRate(static_cast<int>(player_wire::kSampleRate));
      format.setChannelCount(static_cast<int>(player_wire::kChannels));
      format.setSampleFormat(QAudioFormat::Int16);
      if (device.isFormatSupported(format)) {
        m_sink.reset(new QAudioSink(device, format));
        m_sink->setVolume(m_volume);
      }
    }
    emit Loaded();
  }
  const int64_t positionUs = PositionUs();
  TakeFrames(ClockUs());
  const bool showing = m_playing && !m_wantFrame && m_anyFrame && m_sinceFrame.elapsed() < kMostWithoutFrameMs;
  m_shared->dropBeforeUs = showing ? SaturatedAdd(ClockUs(), -kLateUs) : INT64_MIN;
  FeedSound();
  // The next player loads its libraries once this one's first frame is out, not competing with it.
  if (m_prepareNext && (!m_hasVideo || m_anyFrame)) {
    m_prepareNext = false;
    PrepareMediaPlayer();
  }
  bool ended = false;
  {
    std::lock_guard<std::mutex> held(m_shared->lock);
    ended = m_playing && m_shared->atEnd && m_shared->frames.empty() && m_shared->sounds.empty() &&
            m_soundLeft.isEmpty() && ClockUs() >= m_shared->endUs;
  }
  m_shared->changed.notify_all();
  if (positionUs / 1000 != m_reportedMs) {
    m_reportedMs = positionUs / 1000;
    emit PositionChanged(m_reportedMs);
  }
  if (ended && !m_ended) {
    m_baseUs = positionUs;
    m_playing = false;
    m_ended = true;
    emit Ended();
  }
  // Paused with its frame shown (a sound: once loaded): nothing to do until play or a seek.
  if (m_loaded && !m_playing && (!m_hasVideo || !m_wantFrame)) m_tick->stop();
}

void MediaPlayback::TakeFrames(int64_t clockUs) {
  QImage shown;
  {
    std::lock_guard<std::mutex> held(m_shared->lock);
    auto& frames = m_shared->frames;
    if (m_wantFrame && !frames.empty()) {
      shown = std::move(frames.front().image);
      frames.pop_front();
      m_wantFrame = false;
    }
    if (m_playing) {
      while (!frames.empty() && frames.front().us <= clockUs) {
        m_shared->Spare(std::move(shown));
        shown = std::move(frames.front().image);
        frames.pop_front();
      }
    }
    // Without a sound output the samples are let go as their time passes.
    if (!m_sink || !m_playing) {
      auto& sounds = m_shared->sounds;
      while (m_playing && !sounds.empty() && sounds.front().endUs <= clockUs) {
        m_shared->soundUs -= SoundUs(sounds.front().samples.size());
        sounds.pop_front();
      }
    }
  }
  if (shown.isNull()) return;
  m_anyFrame = true;
  m_sinceFrame.start();
  emit FrameShown(shown);
  // The frame shown before is no longer the view's: its image takes a later frame.
  std::lock_guard<std::mutex> held(m_shared->lock);
  m_shared->Spare(std::move(m_shownImage));
  m_shownImage = std::move(shown);
}

void MediaPlayback::FeedSound() {
  if (!m_sink || !m_playing) return;
  if (m_sinkInput == nullptr) {
    m_sinkInput = m_sink->start();
    if (m_sinkInput == nullptr) {
      m_sink.reset();
      return;
    }
  }
  for (;;) {
    if (m_soundLeft.isEmpty()) {
      std::lock_guard<std::mutex> held(m_shared->lock);
      if (m_shared->sounds.empty()) return;
      m_soundLeft = std::move(m_shared->sounds.front().samples);
      m_shared->soundUs -= SoundUs(m_soundLeft.size());
      m_shared->sounds.pop_front();
    }
    const qsizetype room = m_sink->bytesFree();
    if (room <= 0) return;
    const qint64 written = m_sinkInput->write(m_soundLeft.constData(), std::min(room, m_soundLeft.size()));
    if (written <= 0) return;
    m_soundLeft.remove(0, static_cast<qsizetype>(written));
  }
}
