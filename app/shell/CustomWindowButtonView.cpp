/*
 * Paints three round title-bar buttons and lays them out in a row for either reading direction.
 * Enter and leave events on the group set one shared flag and repaint all three buttons; each
 * button reads that flag back through its parent while painting, so the symbols appear and vanish
 * together. Layout gives the group its frame in the parent's coordinates, then the buttons theirs
 * inside the group.
 */
#include "CustomWindowButtonView.h"

#include <QPainter>

namespace {

QColor ButtonColor(WindowButton::Kind kind) {
  switch (kind) {
    case WindowButton::Close: return QColor(0xff, 0x5f, 0x57);
    case WindowButton::Minimise: return QColor(0xfe, 0xbc, 0x2e);
    case WindowButton::Zoom: return QColor(0x28, 0xc8, 0x40);
  }
  return Qt::gray;
}

}  // namespace

WindowButton::WindowButton(Kind kind, QWidget* parent) : QAbstractButton(parent), m_Kind(kind) {
  setFocusPolicy(Qt::NoFocus);
  resize(kWidth, kHeight);
  // Indexed by kind, so the order here must match the Kind enum.
  static const char* const kNames[] = {"close", "minimise", "zoom"};
  setAccessibleName(kNames[kind]);
}

void WindowButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset leaves room for the outline: x runs from 0.5 to 13.5 in a width of 14, y
  // from 1.5 to 14.5 in a height of 16.
  const QRectF circle(0.5, (height() - 13.0) / 2, 13.0, 13.0);
  const bool active = window()->isActiveWindow();
  // With a parent that is not the group the cast gives null, and the button never shows its
  // symbol.
  const auto* group = qobject_cast<const CustomWindowButtonView*>(parentWidget());
  const bool hover = group != nullptr && group->_mouseInGroup();
  // Hovering restores the colours even in an inactive window, which otherwise shows grey.
  QColor fill = active || hover ? ButtonColor(m_Kind) : QColor(0xd5, 0xd5, 0xd5);
  if (isDown()) fill = fill.darker(120);
  painter.setPen(QPen(fill.darker(115), 0.6));
  painter.setBrush(fill);
  painter.drawEllipse(circle);
  if (!hover) return;
  painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = circle.center();
  const qreal r = 3.2;
  switch (m_Kind) {
    case Close:
      painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
      painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
      break;
    case Minimise:
      painter.drawLine(c + QPointF(-r - 0.5, 0), c + QPointF(r + 0.5, 0));
      break;
    case Zoom:
      painter.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
      painter.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
      break;
  }
}

CustomWindowButtonView::CustomWindowButtonView(QWidget* parent) : QWidget(parent) {
  closeButton = new WindowButton(WindowButton::Close, this);
  minitButton = new WindowButton(WindowButton::Minimise, this);
  zoomButton = new WindowButton(WindowButton::Zoom, this);
  setAttribute(Qt::WA_Hover);
}

void CustomWindowButtonView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  mouseInside = true;
  for (auto* button : {closeButton, minitButton, zoomButton}) button->update();
}

void CustomWindowButtonView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  mouseInside = false;
  for (auto* button : {closeButton, minitButton, zoomButton}) button->update();
}

void UpdateWindowsBt(CustomWindowButtonView* group, int windowWidth, int64_t direction) {
  constexpr int kY = 5;
  const bool rightToLeft = direction == 1;
  WindowButton* const order[] = {rightToLeft ? group->zoomButton : group->closeButton, group->minitButton,
                                 rightToLeft ? group->closeButton : group->zoomButton};
  // 66 is the group's width of 54 plus a margin of 12: in a window 800 wide the group spans 734 to
  // 788.
  const int first = rightToLeft ? windowWidth - 66 : 12;
  group->setGeometry(first, kY, 3 * WindowButton::kWidth + 2 * 6, WindowButton::kHeight);
  int x = 0;
  for (WindowButton* button : order) {
    // Relative to the group, so the buttons start at x 0, 20 and 40 in both directions.
    button->setGeometry(x, 0, WindowButton::kWidth, WindowButton::kHeight);
    x += WindowButton::kWidth + 6;
  }
}
