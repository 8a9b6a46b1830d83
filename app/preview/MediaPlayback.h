#pragma once
// Plays a found sound or video that a media player process decodes (MediaPlayerProcess.h): a
// thread of its own drives the player and keeps a little decoded ahead; the main thread shows the
// frames as their time comes and plays the samples through the sound output. Nothing found is
// demuxed or decoded in this process. The clock is the wall clock from the moment play starts;
// a video's first frame is shown as soon as it is decoded, and again after every seek.

#include "MediaByteSource.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <sys/types.h>

#include <memory>
#include <string>

class QAudioSink;
class QIODevice;
class QSocketNotifier;
class QTimer;

class MediaPlayback : public QObject {
  Q_OBJECT
 public:
  explicit MediaPlayback(QObject* parent = nullptr);
  ~MediaPlayback() override;

  // Starts a player on the bytes (program: empty for the product's own). Loaded or Failed follow.
  void Load(MediaByteSource source, const std::string& program = {});
  void Play();
  void Pause();
  // To the time; a paused video shows the frame there.
  void SetPosition(qint64 positionMs);
  void SetVolume(float volume);

  bool IsLoaded() const { return m_loaded; }
  bool IsPlaying() const { return m_playing; }
  bool HasVideo() const { return m_hasVideo; }
  // 0 until loaded, or when the file does not tell.
  qint64 Duration() const { return m_durationMs; }
  qint64 Position() const;
  float Volume() const { return m_volume; }
  // The player process while it runs; -1 before and after.
  pid_t PlayerPid() const;
  // The samples go to the machine's sound output (without one they are timed and dropped).
  bool PlaysThroughSoundOutput() const { return m_sink != nullptr; }

 signals:
  // The player read the file: its length and whether it has a picture are known.
  void Loaded();
  // The bytes are no sound or video the player reads, or the player died or hung.
  void Failed();
  void FrameShown(const QImage& frame);
  // While it plays, and after a seek.
  void PositionChanged(qint64 positionMs);
  // Everything has played; the playback stands paused at the end.
  void Ended();

 private:
  struct Shared;
  // Ends the player's thread and the player.
  void End();
  // Watches the player's end with the window's other events: one that dies while paused is seen
  // at once, not at the next play or seek.
  void WatchPlayer(int pidfd);
  void PlayerEnded();
  void Tick();
  void TakeFrames(int64_t clockUs);
  void FeedSound();
  void StopSound();
  int64_t ClockUs() const;
  int64_t PositionUs() const;

  std::shared_ptr<Shared> m_shared;
  int m_playerEnd = -1;  // a copy of the player's pidfd
  QSocketNotifier* m_playerEndNotifier = nullptr;
  QTimer* m_tick = nullptr;
  bool m_loaded = false;
  bool m_failed = false;
  bool m_ended = false;
  bool m_playing = false;
  bool m_hasVideo = false;
  bool m_hasAudio = false;
  qint64 m_durationMs = 0;
  float m_volume = 1.0f;
  // The clock: the position when play started or the last seek, and the time since.
  int64_t m_baseUs = 0;
  QElapsedTimer m_sincePlay;
  QElapsedTimer m_sinceFrame;
  // The frame the view shows.
  QImage m_shownImage;
  // A frame to show while paused: after loading and after a seek.
  bool m_wantFrame = true;
  bool m_anyFrame = false;
  bool m_prepareNext = false;
  // A sink's destructor turns the event loop (Qt's PulseAudio sink does), which may then take down
  // whatever holds this playback while it is being taken down: a sink is stopped and left to a
  // later turn of its own thread's loop, never destroyed within another object's destruction.
  struct SinkLetGo {
    void operator()(QAudioSink* sink) const;
  };
  std::unique_ptr<QAudioSink, SinkLetGo> m_sink;
  QIODevice* m_sinkInput = nullptr;
  QByteArray m_soundLeft;
  qint64 m_reportedMs = -1;
};
