/*
 * Shows a video above a strip with play and pause, time, seek and volume. Loading a video builds a
 * new player and picture view in MakePlayer, and from then on the player's signals drive the
 * state: Loaded enables the controls, the first frame after it reports readiness, and Ended
 * returns to the start. A failure hides the controls and is passed to the owner on a later turn. A
 * value change of the seek slider seeks and starts playback, so code that moves the slider blocks
 * its signals first.
 */
#include "XSMediaPlayer.h"

#include "MainQueue.h"
#include "MediaFrameView.h"
#include "MediaPlayback.h"
#include "MediaTimeText.h"
#include "NSButton.h"
#include "NamedImage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <optional>

namespace {
constexpr int kStripHeight = 32;
constexpr int kVolumeSteps = 100;
constexpr int kMinTimeWidth = 100;
}  // namespace

XSMediaPlayer::XSMediaPlayer(QWidget* parent) : QWidget(parent) {
  m_ToolsView = new QWidget(this);
  // A plain child widget does not fill its own background, and the black of paintEvent would show
  // through the strip.
  m_ToolsView->setAutoFillBackground(true);
  QPalette strip = m_ToolsView->palette();
  strip.setColor(QPalette::Window, Qt::white);
  m_ToolsView->setPalette(strip);

  m_playButton = CreateImage(QRect(0, 0, 20, 20), NamedImage(QStringLiteral("PlayBt")), m_ToolsView);
  m_playButton->setObjectName(QStringLiteral("PlayBt"));
  m_playButton->setFocusPolicy(Qt::NoFocus);
  // Disabled until PlayerLoaded has found a picture and a length.
  m_playButton->setEnabled(false);
  connect(m_playButton, &NSButton::clicked, this, &XSMediaPlayer::PlayButtonEvent);

  m_TimeTextField = new QLabel(QStringLiteral("00:00/00:00"), m_ToolsView);
  m_TimeTextField->setAlignment(Qt::AlignCenter);
  m_TimeTextField->setStyleSheet(QStringLiteral("color: black; background: transparent;"));

  m_videoSlider = new QSlider(Qt::Horizontal, m_ToolsView);
  m_videoSlider->setFocusPolicy(Qt::NoFocus);
  // Reports once the knob is let go, not while it is dragged.
  m_videoSlider->setTracking(false);
  m_videoSlider->setEnabled(false);
  m_videoSlider->setRange(0, 0);
  connect(m_videoSlider, &QSlider::valueChanged, this, &XSMediaPlayer::videoSlierChangeValue);

  m_volumeSlider = new QSlider(Qt::Horizontal, m_ToolsView);
  m_volumeSlider->setFocusPolicy(Qt::NoFocus);
  m_volumeSlider->setRange(0, kVolumeSteps);
  connect(m_volumeSlider, &QSlider::valueChanged, this, &XSMediaPlayer::volumeSlierChangeValue);
  PlaceControls();
}

// del() runs while the picture view and the controls still exist; QWidget deletes its children
// after this body.
XSMediaPlayer::~XSMediaPlayer() { del(); }

void XSMediaPlayer::setVideoAsset(const QUrl& fileUrl) {
  // The former video goes first, so it is gone even when the new file gives no source.
  MakePlayer();
  std::optional<MediaByteSource> source = MediaBytesOfFile(fileUrl.toLocalFile());
  if (!source) {
    Failed();
    return;
  }
  m_player->Load(std::move(*source));
}

void XSMediaPlayer::playWithData(const PreviewBytes& data) {
  MakePlayer();
  m_player->Load(MediaBytesInMemory(data));
}

void XSMediaPlayer::MakePlayer() {
  del();
  m_VideoView = new MediaFrameView(this);
  // A new child lies on top of its siblings. The picture reaches 2 pixels into the strip (h - 30
  // against h - 32), so it must lie beneath.
  m_VideoView->lower();
  // A child added to a window already on screen stays hidden until it is shown.
  m_VideoView->show();
  m_player = std::make_unique<MediaPlayback>();
  m_player->SetVolume(m_volume);
  connect(m_player.get(), &MediaPlayback::Loaded, this, &XSMediaPlayer::PlayerLoaded);
  connect(m_player.get(), &MediaPlayback::Failed, this, &XSMediaPlayer::Failed);
  connect(m_player.get(), &MediaPlayback::FrameShown, this, [this](const QImage& frame) {
    m_VideoView->SetFrame(frame);
    // Ready once the first frame is there to see.
    if (m_loaded && !m_ready) {
      m_ready = true;
      // Called straight from the player's signal, not posted as the failure handler is. m_ready
      // limits it to once per load.
      if (handlerPlayerReady) handlerPlayerReady();
    }
  });
  connect(m_player.get(), &MediaPlayback::PositionChanged, this, &XSMediaPlayer::PositionChanged);
  connect(m_player.get(), &MediaPlayback::Ended, this, &XSMediaPlayer::moviePlayDidEnd);
  m_loaded = false;
  m_ready = false;
  SetPlayImage(true);
  // Failed() may have hidden the button for the video before.
  m_playButton->show();
  m_playState = Stopped;
  // The player has this volume already; the slider is only brought into line with it.
  const QSignalBlocker quiet(m_volumeSlider);
  m_volumeSlider->setValue(qRound(m_volume * kVolumeSteps));
  // The new picture view has no place until this call.
  PlaceControls();
}

void XSMediaPlayer::PlayerLoaded() {
  m_loaded = true;
  const qint64 durationMs = m_player->Duration();
  // Nothing to show without a picture or a length.
  if (!m_player->HasVideo() || durationMs <= 0) {
    m_totalTime = VideoTimeText(0);
    Failed();
    return;
  }
  {
    // A new range may move the value, and the signal of that would start playback through
    // videoSlierChangeValue.
    const QSignalBlocker quiet(m_videoSlider);
    m_videoSlider->setRange(0, static_cast<int>(std::min<qint64>(durationMs, INT_MAX)));
  }
  // Whole seconds, rounded down: 61900 ms count as 61.
  m_totalTime = VideoTimeText(durationMs / 1000);
  m_TimeTextField->setText(QStringLiteral("00:00/") + m_totalTime);
  m_playButton->setEnabled(true);
  m_videoSlider->setEnabled(true);
  // The time text may have grown, and the seek slider gets what width it leaves.
  PlaceControls();
  // Ready with the first frame, which the player shows as soon as it has decoded it; nothing
  // plays yet.
}

void XSMediaPlayer::Failed() {
  // Disconnected first, so one load reports no second failure and late frames or positions change
  // nothing. The player itself stays until del().
  if (m_player) m_player->disconnect(this);
  m_playButton->hide();
  m_TimeTextField->hide();
  m_videoSlider->hide();
  // On a later turn: the owner may take this view down in its handler.
  if (handlerPlayerStatusFailed) PostToMainQueue(handlerPlayerStatusFailed);
}

void XSMediaPlayer::PositionChanged(qint64 positionMs) {
  // Before Loaded there is neither a total time nor a slider range to show the position against.
  if (!m_loaded) return;
  const int64_t seconds = positionMs / 1000;
  {
    const QSignalBlocker quiet(m_videoSlider);
    // A knob the user holds is left alone, while the time text goes on. Otherwise the knob moves
    // by whole seconds: 12345 ms puts it at 12000.
    if (!m_videoSlider->isSliderDown())
      m_videoSlider->setValue(static_cast<int>(std::min<qint64>(seconds * 1000, INT_MAX)));
  }
  m_TimeTextField->setText(VideoTimeText(seconds) + QLatin1Char('/') + m_totalTime);
}

void XSMediaPlayer::PlayButtonEvent() {
  if (!m_player) return;
  if (m_playState == Playing) {
    m_player->Pause();
    SetPlayImage(true);
    m_playState = Paused;
  } else {
    m_player->Play();
    SetPlayImage(false);
    m_playState = Playing;
  }
}

void XSMediaPlayer::videoSlierChangeValue(int positionMs) {
  if (!m_player) return;
  // Rounded to the nearest second: 12499 seeks to 12000 and 12500 to 13000. Widened before adding,
  // since 500 more could overflow an int.
  m_player->SetPosition((static_cast<qint64>(positionMs) + 500) / 1000 * 1000);
  // Letting go of the knob starts playback, from pause or stop as well.
  m_player->Play();
  SetPlayImage(false);
  m_playState = Playing;
}

void XSMediaPlayer::volumeSlierChangeValue(int percent) {
  m_volume = static_cast<float>(percent) / kVolumeSteps;
  if (m_player) m_player->SetVolume(m_volume);
}

void XSMediaPlayer::moviePlayDidEnd() {
  m_player->SetPosition(0);
  {
    // Without the blocker, the move to 0 would start the video again through
    // videoSlierChangeValue.
    const QSignalBlocker quiet(m_videoSlider);
    m_videoSlider->setValue(0);
  }
  SetPlayImage(true);
  m_playButton->show();
  m_playState = Stopped;
}

// The order matters: the frame handler draws into m_VideoView, so the player is disconnected and
// destroyed before the view. A second call finds both pointers null and does nothing.
void XSMediaPlayer::del() {
  if (m_player) m_player->disconnect(this);
  // Ends the player process; the copy it read may go after.
  m_player.reset();
  delete m_VideoView;
  m_VideoView = nullptr;
}

void XSMediaPlayer::SetPlayImage(bool offerPlay) {
  const QString name = offerPlay ? QStringLiteral("PlayBt") : QStringLiteral("PauseBt");
  m_playButton->setImage(NamedImage(name));
  m_playButton->setObjectName(name);
}

void XSMediaPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

// The picture above the strip; the strip's controls mirror for right-to-left languages.
void XSMediaPlayer::PlaceControls() {
  const int w = width();
  const int h = height();
  // There is no picture view before the first load, as in the call from the constructor.
  if (m_VideoView) m_VideoView->setGeometry(0, 0, w, std::max(0, h - 30));
  m_ToolsView->setGeometry(0, h - kStripHeight, w, kStripHeight);
  // Wide enough for the current text and 8 pixels more, but at least 100, so short times share one
  // width.
  const int timeWidth =
      std::max(kMinTimeWidth, QFontMetrics(m_TimeTextField->font()).horizontalAdvance(m_TimeTextField->text()) + 8);
  if (layoutDirection() != Qt::RightToLeft) {
    m_playButton->setGeometry(10, 7, 20, 20);
    m_volumeSlider->setGeometry(w - 50, 9, 40, 18);
    m_TimeTextField->setGeometry(m_volumeSlider->x() - 10 - timeWidth, 8, timeWidth, 18);
    const int sliderX = m_playButton->x() + 20 + 10;
    // The slider fills the gap between button and time: at a width of 400 with a time of 100 it
    // runs from 40 to 240. At 200 no room is left and the width is held at 0.
    m_videoSlider->setGeometry(sliderX, 6, std::max(0, m_TimeTextField->x() - sliderX), 20);
  } else {
    m_volumeSlider->setGeometry(10, 9, 40, 18);
    m_TimeTextField->setGeometry(60, 8, timeWidth, 18);
    m_playButton->setGeometry(w - 30, 7, 20, 20);
    // Mirrored: at a width of 400 the time ends at 160, the slider runs from 170 to 360 and the
    // button starts at 370.
    const int sliderX = m_TimeTextField->x() + timeWidth + 10;
    m_videoSlider->setGeometry(sliderX, 6, std::max(0, m_playButton->x() - 10 - sliderX), 20);
  }
}

void XSMediaPlayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect(), 5, 5);
  painter.fillPath(path, Qt::black);
}
