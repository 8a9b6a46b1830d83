/*
 * Plays one sound at a time, from bytes in memory or from a file, through a MediaPlayback made
 * anew for each sound. Both loaders drop the former player and meet in StartPlayer, which connects
 * the player's signals and then loads; the length arrives later, with Loaded. While the sound
 * plays, a timer polls the position for the slider and the begin label. m_isPlay is true when the
 * button offers play, that is, when the sound is not playing. The seek slider counts milliseconds,
 * and progress moves it with its signals blocked so that it does not seek.
 */
#include "SoundPlayView.h"

#include "MainQueue.h"
#include "MediaPlayback.h"
#include "MediaTimeText.h"
#include "NSButton.h"
#include "NamedImage.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <optional>

namespace {
constexpr int kTickMs = 100;
constexpr int kVolumeSteps = 100;
const QString kZeroTime = QStringLiteral("00:00:00");

QLabel* TimeLabel(QWidget* parent, Qt::Alignment alignment) {
  auto* label = new QLabel(kZeroTime, parent);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
  return label;
}
}  // namespace

SoundPlayView::SoundPlayView(QWidget* parent) : QWidget(parent) {
  m_imageView = new QLabel(this);
  m_imageView->setAlignment(Qt::AlignCenter);
  m_imageView->setPixmap(NamedImage(QStringLiteral("Music")).pixmap(180, 200));

  m_videoSlider = new QSlider(Qt::Horizontal, this);
  m_videoSlider->setFocusPolicy(Qt::NoFocus);
  // An empty range holds the knob at 0 until Loaded gives the length.
  m_videoSlider->setRange(0, 0);
  connect(m_videoSlider, &QSlider::valueChanged, this, &SoundPlayView::videoSlierChangeValue);

  m_TimerBeginText = TimeLabel(this, Qt::AlignLeft);
  m_TimerEndText = TimeLabel(this, Qt::AlignRight);

  m_playButton = CreateImage(QRect(0, 0, 45, 45), NamedImage(QStringLiteral("PlayBt")), this);
  m_playButton->setFocusPolicy(Qt::NoFocus);
  connect(m_playButton, &NSButton::clicked, this, &SoundPlayView::playEvent);
  m_stopButton = CreateImage(QRect(0, 0, 45, 45), NamedImage(QStringLiteral("StopBt")), this);
  m_stopButton->setFocusPolicy(Qt::NoFocus);
  connect(m_stopButton, &NSButton::clicked, this, &SoundPlayView::StopEvent);

  m_volumeSlider = new QSlider(Qt::Horizontal, this);
  m_volumeSlider->setFocusPolicy(Qt::NoFocus);
  m_volumeSlider->setRange(0, kVolumeSteps);
  connect(m_volumeSlider, &QSlider::valueChanged, this, &SoundPlayView::volumeSlierChangeValue);
  m_iamgeVolumeLogo = new QLabel(this);
  m_iamgeVolumeLogo->setPixmap(NamedImage(QStringLiteral("VolumeBt")).pixmap(22, 22));
  // Comes last, since it uses the child widgets made above without checking the pointers.
  PlaceControls();
}

// Defined here because destroying m_player needs the full MediaPlayback type, which the header
// leaves incomplete. The slider that del() resets still exists: QWidget deletes its children after
// this body.
SoundPlayView::~SoundPlayView() { del(); }

// The former sound is dropped before the check, so after a false return there is no player and the
// play button does nothing.
bool SoundPlayView::LoadSoundData(const PreviewBytes& data, const QIcon& image) {
  DropPlayer();
  if (data.empty()) return false;
  return StartPlayer(MediaBytesInMemory(data), image);
}

bool SoundPlayView::LoadSoundFile(const QString& path, const QIcon& image) {
  DropPlayer();
  if (path.isEmpty()) return false;
  // Read at offsets as the player asks: the file is read as it plays.
  std::optional<MediaByteSource> source = MediaBytesOfFile(path);
  if (!source) return false;
  return StartPlayer(std::move(*source), image);
}

bool SoundPlayView::StartPlayer(MediaByteSource source, const QIcon& image) {
  if (!image.isNull()) m_imageView->setPixmap(image.pixmap(180, 200));
  m_player = std::make_unique<MediaPlayback>();
  // The volume outlives the player: a new sound starts at the level last chosen, 1.0 at first.
  m_player->SetVolume(m_volume);
  connect(m_player.get(), &MediaPlayback::Loaded, this, [this] {
    const qint64 lengthMs = m_player->Duration();
    // A sound without a length is none the player can read.
    if (lengthMs <= 0) {
      if (handlerPlayerFailed) PostToMainQueue(handlerPlayerFailed);
      return;
    }
    // The slider holds an int, so a length above 2147483647 ms, nearly 25 days, is cut to that.
    m_videoSlider->setRange(0, static_cast<int>(std::clamp<qint64>(lengthMs, 0, INT_MAX)));
    m_TimerEndText->setText(SoundTimeText(static_cast<double>(lengthMs) / 1000.0));
  });
  connect(m_player.get(), &MediaPlayback::Ended, this, &SoundPlayView::Rewind);
  // Reported on a later turn: the owner may take this view down in its handler.
  connect(m_player.get(), &MediaPlayback::Failed, this, [this] {
    if (handlerPlayerFailed) PostToMainQueue(handlerPlayerFailed);
  });
  // Loading starts after the connections are made, so no report of it is missed.
  m_player->Load(std::move(source));
  SetSliderSilently(0);
  m_TimerBeginText->setText(kZeroTime);
  m_TimerEndText->setText(kZeroTime);
  m_isPlay = true;
  SetPlayImage(true);
  // The player has its volume already; the blocker keeps the rounded slider value from being
  // written back over m_volume.
  const QSignalBlocker quiet(m_volumeSlider);
  m_volumeSlider->setValue(qRound(m_volume * kVolumeSteps));
  return true;
}

// Disconnected before it is destroyed, so nothing the old player emits on its way out reaches this
// view.
void SoundPlayView::DropPlayer() {
  StopTick();
  if (m_player) m_player->disconnect(this);
  m_player.reset();
}

void SoundPlayView::playEvent() {
  if (!m_player) return;
  if (m_isPlay) {
    m_player->Play();
    // Pause and stop end the tick, so a resumed sound needs a new timer; the check keeps a running
    // one from being doubled.
    if (!m_timer) {
      m_timer = new QTimer(this);
      connect(m_timer, &QTimer::timeout, this, &SoundPlayView::playProgress);
      m_timer->start(kTickMs);
    }
    m_isPlay = false;
    SetPlayImage(false);
  } else {
    m_player->Pause();
    StopTick();
    m_isPlay = true;
    SetPlayImage(true);
  }
}

void SoundPlayView::playProgress() {
  if (!m_player) return;
  const qint64 position = m_player->Position();
  SetSliderSilently(position);
  m_TimerBeginText->setText(SoundTimeText(static_cast<double>(position) / 1000.0));
}

// The end of the sound, or the stop button: back to the start, ready to play again. The player
// itself reports the end, so the whole sound is heard, however short.
void SoundPlayView::Rewind() {
  // Paused before the seek, so the sound does not play on from the start.
  if (m_player) {
    m_player->Pause();
    m_player->SetPosition(0);
    SetSliderSilently(0);
    m_TimerBeginText->setText(kZeroTime);
    m_isPlay = true;
    SetPlayImage(true);
  }
  StopTick();
}

void SoundPlayView::StopEvent() { Rewind(); }

// Unlike DropPlayer this keeps the player, and unlike Rewind it leaves m_isPlay alone.
void SoundPlayView::del() {
  if (m_player) {
    m_player->Pause();
    m_player->SetPosition(0);
    SetSliderSilently(0);
  }
  StopTick();
}

// A seek leaves the play state and the tick as they are.
void SoundPlayView::videoSlierChangeValue(int positionMs) {
  if (m_player) m_player->SetPosition(positionMs);
}

// 25 steps give a volume of 0.25. It is kept without a player too, for the next StartPlayer.
void SoundPlayView::volumeSlierChangeValue(int percent) {
  m_volume = static_cast<float>(percent) / kVolumeSteps;
  if (m_player) m_player->SetVolume(m_volume);
}

void SoundPlayView::SetPlayImage(bool offerPlay) {
  m_playButton->setImage(NamedImage(offerPlay ? QStringLiteral("PlayBt") : QStringLiteral("PauseBt")));
  m_playButton->setObjectName(offerPlay ? QStringLiteral("PlayBt") : QStringLiteral("PauseBt"));
}

void SoundPlayView::StopTick() { DisposeTimer(m_timer); }

// Without the blocker a tick would come back through videoSlierChangeValue as a seek to the
// position just read.
void SoundPlayView::SetSliderSilently(qint64 positionMs) {
  const QSignalBlocker quiet(m_videoSlider);
  m_videoSlider->setValue(static_cast<int>(std::clamp<qint64>(positionMs, 0, INT_MAX)));
}

void SoundPlayView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

void SoundPlayView::PlaceControls() {
  const int w = width();
  const int h = height();
  if (layoutDirection() != Qt::RightToLeft) {
    m_imageView->setGeometry(20, (h - 200) / 2, 180, 200);
    // At a width of 600 the slider runs from 230 to 580, and the volume slider, aligned to its
    // end, starts at 500. QRect::right() is x + width - 1, hence the + 1 below.
    const QRect slider(230, 20, w - 250, 14);
    m_videoSlider->setGeometry(slider);
    m_playButton->setGeometry(slider.x(), h - 20 - 45, 45, 45);
    m_stopButton->setGeometry(slider.x() + 45 + 20, h - 20 - 45, 45, 45);
    m_volumeSlider->setGeometry(slider.right() + 1 - 80, h - 32 - 20, 80, 20);
    m_iamgeVolumeLogo->setGeometry(m_volumeSlider->x() - 32, h - 31 - 22, 22, 22);
  } else {
    // Mirrored, with the picture 20 from the right edge. At a width of 600 it starts at 400, the
    // seek slider ends at 380, and play and stop stand at 335 and 270.
    const int pictureX = w - 200;
    m_imageView->setGeometry(pictureX, (h - 200) / 2, 180, 200);
    m_videoSlider->setGeometry(20, 20, pictureX - 40, 14);
    m_playButton->setGeometry(pictureX - 65, h - 20 - 45, 45, 45);
    m_stopButton->setGeometry(m_playButton->x() - 65, h - 20 - 45, 45, 45);
    m_iamgeVolumeLogo->setGeometry(20, h - 31 - 22, 22, 22);
    m_volumeSlider->setGeometry(20 + 22 + 20, h - 32 - 20, 80, 20);
  }
  // Read back from the slider, so one rule places the time labels for both directions.
  const QRect slider = m_videoSlider->geometry();
  m_TimerBeginText->setGeometry(slider.x(), slider.bottom() + 1 + 10, 150, 17);
  m_TimerEndText->setGeometry(slider.right() + 1 - 150, slider.bottom() + 1 + 10, 150, 17);
}

void SoundPlayView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect(), 1, 1);
  painter.fillPath(path, Qt::white);
}
