/*
 * Paints plain or rounded fills for two kinds of view through FillRounded, and makes labels,
 * filled views and shadows in the same look. NSButtonColor lays an NSButton over itself, inset at
 * the left and right, and passes title, font, text colour, image and clicks on to it. The inner
 * button belongs to its view as a Qt child.
 */
#include "NSViewColor.h"

#include "NSColorExternal.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

void FillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
  // A default QColor is invalid, so a view whose colour was never set paints nothing.
  if (!color.isValid()) return;
  painter.setRenderHint(QPainter::Antialiasing, radius > 0);
  if (radius <= 0) {
    painter.fillRect(rect, color);
    return;
  }
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, color);
}

NSViewColor::NSViewColor(QWidget* parent) : QWidget(parent) {}

void NSViewColor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FillRounded(painter, rect(), m_CornerRadius, m_BackgroundColor);
}

void NSViewColor::mousePressEvent(QMouseEvent* event) {
  // The base handler marks the event as ignored, so it runs first; the callback can then still
  // accept the press and keep it from the parent.
  QWidget::mousePressEvent(event);
  if (handlerMouseDown) handlerMouseDown(event);
}

NSButtonColor::NSButtonColor(QWidget* parent) : QWidget(parent) {
  Bt = new NSButton(this);
  Bt->setImagePosition(NSButton::ImageLeft);
  Bt->setGeometry(5, 0, qMax(0, width() - 10), height());
}

void NSButtonColor::setBackgroundColor(const QColor& color) {
  m_BackgroundColor = color;
  update();
}

void NSButtonColor::setTitle(const QString& title) { Bt->setTitle(title); }
void NSButtonColor::setFont(const QFont& font) { Bt->setFont(font); }
void NSButtonColor::setTextColor(const QColor& color) { Bt->setTextColor(color); }
void NSButtonColor::setImage(const QIcon& image) { Bt->setImage(image); }

void NSButtonColor::setAction(std::function<void()> action) {
  // Drops every receiver of the button's clicked signal, so at most one action remains; an empty
  // function just clears it.
  QObject::disconnect(Bt, &QAbstractButton::clicked, nullptr, nullptr);
  if (action) QObject::connect(Bt, &QAbstractButton::clicked, Bt, [action] { action(); });
}

void NSButtonColor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FillRounded(painter, rect(), m_CornerRadius, m_BackgroundColor);
}

// A view 100 wide gives a button 90 wide starting at x 5; below 10 the button's width is 0.
void NSButtonColor::resizeEvent(QResizeEvent*) { Bt->setGeometry(5, 0, qMax(0, width() - 10), height()); }

QLabel* CreateLabel(const QRect& frame, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setGeometry(frame);
  label->setAutoFillBackground(false);
  label->setFrameShape(QFrame::NoFrame);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

void YinyingNSView(QWidget* view, const QColor& color) {
  auto* shadow = new QGraphicsDropShadowEffect(view);
  shadow->setOffset(0, 0);
  // Qt's blur radius spans both sides of the edge; twice the look's 3 points gives the same spread.
  shadow->setBlurRadius(6.0);
  shadow->setColor(color);
  // The widget takes ownership and holds one effect at a time: a second call replaces the first
  // shadow.
  view->setGraphicsEffect(shadow);
}

NSViewColor* CreateColorView(const QString& hexColor, QWidget* parent) {
  auto* view = new NSViewColor(parent);
  view->setBackgroundColor(ColorHex(hexColor));
  return view;
}
