#pragma once
// The sound player: play, pause, stop, seek and volume over a sound held in memory or in a file,
// decoded by a media player process.

#include "MediaByteSource.h"
#include "PreviewImageCodec.h"

#include <QIcon>
#include <QWidget>

#include <functional>
#include <memory>

class MediaPlayback;
class NSButton;
class QLabel;
class QSlider;
class QTimer;

class SoundPlayView : public QWidget {
  Q_OBJECT
 public:
  explicit SoundPlayView(QWidget* parent = nullptr);
  ~SoundPlayView() override;

  // False when no player can be made from the bytes. A sound the player finds unreadable while
  // it loads is reported later through handlerPlayerFailed. Playback waits for the play button.
  bool LoadSoundData(const PreviewBytes& data, const QIcon& image = QIcon());
  bool LoadSoundFile(const QString& path, const QIcon& image = QIcon());

  void playEvent();
  void StopEvent();
  void videoSlierChangeValue(int positionMs);
  void volumeSlierChangeValue(int percent);
  void playProgress();
  // Silences the player and ends the tick; the labels and the button stay as they are.
  void del();

  // The player cannot read the sound.
  std::function<void()> handlerPlayerFailed;

  bool isPlay() const { return m_isPlay; }
  MediaPlayback* player() const { return m_player.get(); }
  QTimer* timer() const { return m_timer; }
  NSButton* playButton() const { return m_playButton; }
  NSButton* stopButton() const { return m_stopButton; }
  QLabel* TimerBeginText() const { return m_TimerBeginText; }
  QLabel* TimerEndText() const { return m_TimerEndText; }
  QSlider* videoSlider() const { return m_videoSlider; }
  QSlider* volumeSlider() const { return m_volumeSlider; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool StartPlayer(MediaByteSource source, const QIcon& image);
  void DropPlayer();
  void Rewind();
  void SetPlayImage(bool offerPlay);
  void StopTick();
  void SetSliderSilently(qint64 positionMs);
  void PlaceControls();

  bool m_isPlay = true;
  std::unique_ptr<MediaPlayback> m_player;
  float m_volume = 1.0f;
  NSButton* m_playButton = nullptr;
  NSButton* m_stopButton = nullptr;
  QLabel* m_TimerBeginText = nullptr;
  QLabel* m_TimerEndText = nullptr;
  QSlider* m_videoSlider = nullptr;
  QSlider* m_volumeSlider = nullptr;
  QLabel* m_imageView = nullptr;
  QLabel* m_iamgeVolumeLogo = nullptr;
  QTimer* m_timer = nullptr;
};
