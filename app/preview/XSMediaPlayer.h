#pragma once
// The embedded video player: the picture above a strip with play/pause, the position, the time
// and the volume. It plays a file, or a video held in memory, decoded by a media player process.

#include "PreviewImageCodec.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class MediaFrameView;
class MediaPlayback;
class NSButton;
class QLabel;
class QSlider;

class XSMediaPlayer : public QWidget {
  Q_OBJECT
 public:
  enum PlayState : int64_t { Playing = 1, Stopped = 2, Paused = 3 };

  explicit XSMediaPlayer(QWidget* parent = nullptr);
  ~XSMediaPlayer() override;

  // Builds a player for the file at the address. Playback waits for the play button.
  void setVideoAsset(const QUrl& fileUrl);
  // The same for a video held in memory, served through an in-memory source.
  void playWithData(const PreviewBytes& data);

  void PlayButtonEvent();
  // Seeks to the slider's whole second, then plays.
  void videoSlierChangeValue(int positionMs);
  void volumeSlierChangeValue(int percent);
  // Stops and releases the player.
  void del();

  // The video cannot be played: unreadable, no picture, or no length.
  std::function<void()> handlerPlayerStatusFailed;
  // The video is loaded and its first frame shown.
  std::function<void()> handlerPlayerReady;

  const QString& totalTime() const { return m_totalTime; }
  int64_t playState() const { return m_playState; }
  MediaPlayback* player() const { return m_player.get(); }
  NSButton* playButton() const { return m_playButton; }
  QLabel* TimeTextField() const { return m_TimeTextField; }
  QSlider* videoSlider() const { return m_videoSlider; }
  QSlider* volumeSlider() const { return m_volumeSlider; }
  MediaFrameView* VideoView() const { return m_VideoView; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void MakePlayer();
  void PlayerLoaded();
  void Failed();
  void moviePlayDidEnd();
  void PositionChanged(qint64 positionMs);
  void SetPlayImage(bool offerPlay);
  void PlaceControls();

  QString m_totalTime;
  int64_t m_playState = Stopped;
  bool m_loaded = false;
  bool m_ready = false;
  std::unique_ptr<MediaPlayback> m_player;
  float m_volume = 1.0f;
  MediaFrameView* m_VideoView = nullptr;
  QWidget* m_ToolsView = nullptr;
  NSButton* m_playButton = nullptr;
  QLabel* m_TimeTextField = nullptr;
  QSlider* m_videoSlider = nullptr;
  QSlider* m_volumeSlider = nullptr;
};
