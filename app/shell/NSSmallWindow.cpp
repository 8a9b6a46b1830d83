/*
 * Builds a frameless top-level window that paints its own background and border and leaves the
 * actual moving and resizing to the window system. Mouse presses and cursor shapes both go through
 * EdgesAt, so the strip that shows a resize cursor is the strip that starts a resize. A resize
 * lays out content, title and buttons again, with the direction last given to UpdateWindowsBt.
 * m_Resizable gates edge resizing and zooming and decides whether setContentSize fixes the size.
 */
#include "NSSmallWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "NSColorExternal.h"

NSSmallWindow::NSSmallWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_Background(ColorHex("eef3f7")) {
  // Qt sends move events without a pressed button only when tracking is on; the resize cursors
  // depend on them.
  setMouseTracking(true);
  m_Buttons = new CustomWindowButtonView(this);
  m_Title = new QLabel(this);
  m_Title->setAlignment(Qt::AlignCenter);
  // Presses on the title text fall through to the window, so dragging and double-clicking work
  // there too.
  m_Title->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = m_Title->font();
  font.setPointSizeF(10.5);
  font.setBold(true);
  m_Title->setFont(font);
  m_Title->setStyleSheet("color: #4d4d4d");
  m_Content = new QWidget(this);
  connect(m_Buttons->closeButton, &QAbstractButton::clicked, this, &QWidget::close);
  connect(m_Buttons->minitButton, &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(m_Buttons->zoomButton, &QAbstractButton::clicked, this, [this] { ToggleZoom(); });
  UpdateWindowsBt(0);
}

void NSSmallWindow::setShownOver(QWidget* over) {
  QWidget* below = over ? over->window() : nullptr;
  if (!below || below == this) return;
  // A change of flags hides the window: only when it is not yet a dialog.
  if (windowType() != Qt::Dialog) setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  // The transient parent is set on the native window, which does not exist before the first show
  // unless it is created here.
  if (!windowHandle()) create();
  if (windowHandle() && below->windowHandle()) windowHandle()->setTransientParent(below->windowHandle());
}

void NSSmallWindow::setContentSize(const QSize& size) {
  // A content size of 400 by 325 gives a window of 400 by 353.
  const QSize whole(size.width(), size.height() + kTitleBarHeight);
  if (!m_Resizable) setFixedSize(whole);
  else resize(whole);
  // The buttons' place depends on the width; a fixed size that did not change sends no resize.
  UpdateWindowsBt(m_Direction);
}

void NSSmallWindow::setResizable(bool resizable) {
  m_Resizable = resizable;
  // Lifts the limits an earlier fixed size left behind. Passing false changes no limits; the next
  // setContentSize fixes the size.
  if (resizable) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void NSSmallWindow::setBackgroundColor(const QColor& color) {
  m_Background = color;
  update();
}

void NSSmallWindow::setTitle(const QString& title) {
  setWindowTitle(title);
  m_Title->setText(title);
}

void NSSmallWindow::UpdateWindowsBt(int64_t direction) {
  m_Direction = direction;
  ::UpdateWindowsBt(m_Buttons, width(), direction);
  m_Buttons->raise();
}

void NSSmallWindow::resizeEvent(QResizeEvent*) {
  m_Content->setGeometry(0, kTitleBarHeight, width(), height() - kTitleBarHeight);
  // The title keeps clear of the buttons on both sides.
  const int inset = 12 + 3 * WindowButton::kWidth + 2 * 6 + 8;
  // The same inset on both sides keeps the title centred whichever side holds the buttons; a
  // window narrower than two insets gets width 0, not a negative one.
  m_Title->setGeometry(inset, 0, qMax(0, width() - 2 * inset), kTitleBarHeight);
  UpdateWindowsBt(m_Direction);
}

void NSSmallWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_Background);
  painter.setPen(QColor(0, 0, 0, 40));
  // A one-pixel outline extends one pixel past its rectangle on the right and bottom, so it is
  // shrunk to stay inside the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// In a window 300 wide, x 0 to 4 is the left edge and 295 to 299 the right; a corner yields two
// flags. Fixed and maximized windows have no edges.
Qt::Edges NSSmallWindow::EdgesAt(const QPoint& point) const {
  Qt::Edges edges;
  if (!m_Resizable || isMaximized()) return edges;
  if (point.x() < kResizeMargin) edges |= Qt::LeftEdge;
  if (point.x() >= width() - kResizeMargin) edges |= Qt::RightEdge;
  if (point.y() < kResizeMargin) edges |= Qt::TopEdge;
  if (point.y() >= height() - kResizeMargin) edges |= Qt::BottomEdge;
  return edges;
}

void NSSmallWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || windowHandle() == nullptr) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  // Edges come before the bar: in a resizable window the top 5 pixels resize and the rest of the
  // bar moves.
  if (const Qt::Edges edges = EdgesAt(at)) {
    windowHandle()->startSystemResize(edges);
  } else if (at.y() < kTitleBarHeight) {
    windowHandle()->startSystemMove();
  }
  event->accept();
}

void NSSmallWindow::mouseMoveEvent(QMouseEvent* event) {
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  // Corners need exact matches and must come first, since a corner would also pass the single-edge
  // tests below.
  if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeFDiagCursor);
  } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeBDiagCursor);
  } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    setCursor(Qt::SizeHorCursor);
  } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
  QWidget::mouseMoveEvent(event);
}

void NSSmallWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->position().y() < kTitleBarHeight) ToggleZoom();
}

void NSSmallWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    for (auto* button : {m_Buttons->closeButton, m_Buttons->minitButton, m_Buttons->zoomButton}) button->update();
  }
}

void NSSmallWindow::ToggleZoom() {
  // The zoom button and the double-click stay connected in a fixed window; this test makes them do
  // nothing.
  if (!m_Resizable) return;
  if (isMaximized()) showNormal();
  else showMaximized();
}
