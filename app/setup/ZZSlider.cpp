/*
 * Turns mouse drags on two knob labels into a pair of values between nMinValue and nMaxValue. The
 * event filter measures how far the pointer has moved since the press and passes it to the knob's
 * event method, which checks the new position, moves the views, updates the value and reports
 * through `block`. Stored positions hold where a drag began and change only on release, on Load or
 * on a resize.
 */
#include "ZZSlider.h"

#include <QMouseEvent>

#include "BackgroundViews.h"
#include "SetupLook.h"

namespace {

// With a height of 10 the track runs from 12.5 to 22.5, the middle of a knob 35 high.
constexpr double kTrackY = 12.5;
constexpr int kTrackHeight = 10;

QRect TrackRect(double x, double width) {
  // The shift of 17 is about half a knob, so the track starts under the centre of a knob at
  // position 0.
  return QRectF(17 + x, kTrackY, std::max(0.0, width), kTrackHeight).toRect();
}

}  // namespace

ZZSlider::ZZSlider(QWidget* parent) : QWidget(parent) {
  KeepLeftToRight(this);
  resize(300, kKnob);
  defaultSliderView = new NSBlueColorView(this);
  LeftSliderView = new NSGrayColorView(this);
  LeftCenterImage = CreateImageView(QRect(0, 0, kKnob, kKnob), this);
  RightSliderView = new NSGrayColorView(this);
  RightCenterImage = CreateImageView(QRect(0, 0, kKnob, kKnob), this);
  for (QLabel* knob : {LeftCenterImage, RightCenterImage}) {
    SetImage(knob, QStringLiteral("ZZSliderBt"));
    // CreateImageView makes its labels ignore the mouse; the knobs must receive it for the event
    // filter to see their drags.
    knob->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    knob->setCursor(Qt::SizeHorCursor);
    knob->installEventFilter(this);
  }
  Load(0, 100, 100, 0);
}

// Gives the knob's left edge: at width 300 the span is 265, so value 50 of 0 to 100 lies at 132.5.
// Equal limits would divide by zero and give 0 instead.
double ZZSlider::PositionOf(double value) const {
  if (nMaxValue == nMinValue) return 0;
  return static_cast<float>(Span() * (value - nMinValue) / (nMaxValue - nMinValue));
}

double ZZSlider::ValueAt(double position) const {
  if (Span() <= 0) return nMinValue;
  return nMinValue + (nMaxValue - nMinValue) * position / Span();
}

void ZZSlider::Load(int minimum, int maximum, int right, int left) {
  nMinValue = minimum;
  nMaxValue = maximum;
  fLeftValue = left;
  fRightValue = right;
  fLeftPontX = PositionOf(left);
  fRightPontX = PositionOf(right);
  LayoutStored();
}

void ZZSlider::LayoutStored() {
  defaultSliderView->setGeometry(TrackRect(0, Span()));
  PlaceLeft(fLeftPontX);
  PlaceRight(fRightPontX);
}

void ZZSlider::PlaceLeft(double position) {
  LeftSliderView->setGeometry(TrackRect(0, position));
  LeftCenterImage->move(static_cast<int>(position), 0);
}

void ZZSlider::PlaceRight(double position) {
  RightSliderView->setGeometry(TrackRect(position, Span() - position));
  RightCenterImage->move(static_cast<int>(position), 0);
}

void ZZSlider::resizeEvent(QResizeEvent*) {
  // Positions are recomputed from the values, so the chosen range survives a change of width.
  fLeftPontX = PositionOf(fLeftValue);
  fRightPontX = PositionOf(fRightValue);
  LayoutStored();
}

void ZZSlider::NoticeMessgae() {
  if (block) block(static_cast<float>(fLeftValue), static_cast<float>(fRightValue));
}

void ZZSlider::LeftImageEvent(double translation, bool ended) {
  fLeftCenterValue = translation;
  const double candidate = static_cast<float>(fLeftPontX + translation);
  if (!ended) {
    // A move out of bounds is ignored and the knob stays at its last accepted place. fLeftPontX is
    // left alone because translations count from the press: from 100, moves of 40 and then 60 give
    // 140 and 160, not 200.
    if (candidate <= 0 || candidate > fRightPontX) return;
    PlaceLeft(candidate);
    fLeftValue = ValueAt(candidate);
    NoticeMessgae();
    return;
  }
  if (candidate > fRightPontX) {
    // Released beyond the right knob: the knob goes back to where the drag began.
    PlaceLeft(fLeftPontX);
    fLeftValue = ValueAt(fLeftPontX);
    NoticeMessgae();
    return;
  }
  fLeftPontX = candidate <= 0 ? 0 : candidate;
  PlaceLeft(fLeftPontX);
  fLeftValue = ValueAt(fLeftPontX);
  NoticeMessgae();
}

void ZZSlider::RightImageEvent(double translation, bool ended) {
  fRightCenterValue = translation;
  const double candidate = static_cast<float>(fRightPontX + translation);
  if (!ended) {
    if (candidate <= 0 || candidate >= Span()) return;
    if (fLeftPontX >= candidate) return;
    PlaceRight(candidate);
    fRightValue = ValueAt(candidate);
    NoticeMessgae();
    return;
  }
  fRightPontX = candidate;
  // Released onto the left knob: it stops there, and the views follow the stored place.
  if (fLeftPontX > fRightPontX) fRightPontX = fLeftPontX;
  // Releasing past the end stops the knob at the span, which is the maximum value.
  if (fRightPontX > Span()) fRightPontX = Span();
  PlaceRight(fRightPontX);
  fRightValue = ValueAt(fRightPontX);
  NoticeMessgae();
}

bool ZZSlider::eventFilter(QObject* watched, QEvent* event) {
  const bool left = watched == LeftCenterImage;
  if (!left && watched != RightCenterImage) return QWidget::eventFilter(watched, event);
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse == nullptr) return false;
  // Global coordinates are needed because the knob moves under the pointer, which would change its
  // local x during the drag.
  const double x = mouse->globalPosition().x();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      m_DragStartX = x;
      return true;
    case QEvent::MouseMove:
      if (mouse->buttons() & Qt::LeftButton) {
        left ? LeftImageEvent(x - m_DragStartX, false) : RightImageEvent(x - m_DragStartX, false);
      }
      return true;
    case QEvent::MouseButtonRelease:
      left ? LeftImageEvent(x - m_DragStartX, true) : RightImageEvent(x - m_DragStartX, true);
      return true;
    default:
      return false;
  }
}
