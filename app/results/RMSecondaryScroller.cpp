/*
 * Lays a second scroll bar over a scroll area's viewport and keeps it in step with the area's own
 * hidden one. Range and steps flow one way, from the hidden bar to this one, while the value flows
 * both ways. Each value change shows the bar at full opacity and restarts a single-shot timer,
 * whose end starts the fade.
 */
#include "RMSecondaryScroller.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>

namespace {
constexpr int kFadeDurationMs = 250;
}

// The policies only hide the area's own bars, which go on holding range and value. The overlays
// are children of the area and are deleted with it. A second call on the same area would add a
// second pair.
void RMSecondaryScroller::Install(QAbstractScrollArea* area) {
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  new RMSecondaryScroller(Qt::Vertical, area->verticalScrollBar(), area);
  new RMSecondaryScroller(Qt::Horizontal, area->horizontalScrollBar(), area);
}

RMSecondaryScroller::RMSecondaryScroller(Qt::Orientation orientation, QScrollBar* observed, QAbstractScrollArea* area)
    : QScrollBar(orientation, area), m_Observed(observed), m_Area(area) {
  // The effect, the fade and the timer must exist before the first setRange or setValue below: a
  // value change runs sliderChange, which uses all three.
  m_Opacity = new QGraphicsOpacityEffect(this);
  m_Opacity->setOpacity(0);
  setGraphicsEffect(m_Opacity);
  m_Fade = new QPropertyAnimation(m_Opacity, "opacity", this);
  m_Fade->setDuration(kFadeDurationMs);
  m_FadeOutTimer = new QTimer(this);
  m_FadeOutTimer->setSingleShot(true);
  m_FadeOutTimer->setInterval(kFadeDelayMs);
  connect(m_FadeOutTimer, &QTimer::timeout, this, &RMSecondaryScroller::fadeOut);

  // The hidden scroller keeps range and position (the view sets them); this one mirrors them,
  // and a drag on this one moves the view.
  auto follow = [this] {
    if (!m_Observed) return;
    setPageStep(m_Observed->pageStep());
    setSingleStep(m_Observed->singleStep());
    setRange(m_Observed->minimum(), m_Observed->maximum());
    setVisible(maximum() > minimum());
  };
  connect(observed, &QScrollBar::rangeChanged, this, follow);
  // The two value connections do not loop, because setValue emits valueChanged only when the value
  // really changes.
  connect(observed, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
  connect(this, &QScrollBar::valueChanged, observed, &QScrollBar::setValue);
  // Range before value: in the default range of 0 to 99, a value of 300 would be clamped to 99 and
  // sent back to the view, scrolling it.
  follow();
  setValue(observed->value());
  area->installEventFilter(this);
  PlaceOverArea();
  raise();
}

bool RMSecondaryScroller::isFadeOutPending() const { return m_FadeOutTimer->isActive(); }

qreal RMSecondaryScroller::opacity() const { return m_Opacity->opacity(); }

void RMSecondaryScroller::fadeOut() {
  m_FadeOutTimer->stop();
  m_Fade->stop();
  // Starts from the present opacity, so a call in the middle of a fade does not jump back to
  // opaque.
  m_Fade->setStartValue(m_Opacity->opacity());
  m_Fade->setEndValue(0.0);
  m_Fade->start();
}

void RMSecondaryScroller::ShowAndScheduleFadeOut() {
  // A fade still running would overwrite the opacity at its next step. Starting the active timer
  // again restarts its count, so the delay runs from the latest change.
  m_Fade->stop();
  m_Opacity->setOpacity(1);
  m_FadeOutTimer->start();
}

void RMSecondaryScroller::sliderChange(SliderChange change) {
  QScrollBar::sliderChange(change);
  if (change == SliderValueChange) ShowAndScheduleFadeOut();
}

void RMSecondaryScroller::enterEvent(QEnterEvent* event) {
  QScrollBar::enterEvent(event);
  // While the pointer is on it the scroller stays; leaving starts the delay again.
  if (m_FadeOutTimer->isActive()) {
    m_FadeOutTimer->stop();
    m_FadingOutDelayed = true;
  }
  m_Hovered = true;
  update();
}

void RMSecondaryScroller::leaveEvent(QEvent* event) {
  QScrollBar::leaveEvent(event);
  // Only a delay that entering had stopped starts again; a pointer crossing a bar that has already
  // faded schedules nothing.
  if (m_FadingOutDelayed) m_FadeOutTimer->start();
  m_FadingOutDelayed = false;
  m_Hovered = false;
  update();
}

bool RMSecondaryScroller::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_Area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) PlaceOverArea();
  return QScrollBar::eventFilter(watched, event);
}

void RMSecondaryScroller::PlaceOverArea() {
  // Over the viewport's far edge, in the area's coordinates.
  const QRect content = m_Area->viewport()->geometry();
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  if (orientation() == Qt::Vertical) {
    // QRect::right() is left + width - 1, hence the + 1: a viewport 400 wide at 0 with an extent
    // of 10 gives x = 390.
    const int x = layoutDirection() == Qt::RightToLeft ? content.left() : content.right() + 1 - extent;
    setGeometry(x, content.top(), extent, content.height());
  } else {
    setGeometry(content.left(), content.bottom() + 1 - extent, content.width(), extent);
  }
  raise();
}
