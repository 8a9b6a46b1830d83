#pragma once

// Colour-filled views of the application's look: a view with a fill, rounded corners and a
// click handler, and a coloured button view whose inner button follows its size.

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

#include "NSButton.h"

class QMouseEvent;

class NSViewColor : public QWidget {
  Q_OBJECT
 public:
  explicit NSViewColor(QWidget* parent = nullptr);

  // Kept for callers that state their coordinate origin; Qt children always lay out from the top left.
  bool Flipped = false;
  std::function<void(QMouseEvent*)> handlerMouseDown;

  // Setting either only stores the value; the owner asks for redisplay.
  void setBackgroundColor(const QColor& color) { m_BackgroundColor = color; }
  QColor backgroundColor() const { return m_BackgroundColor; }
  void setCornerRadius(float radius) { m_CornerRadius = radius; }
  float cornerRadius() const { return m_CornerRadius; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor m_BackgroundColor;
  float m_CornerRadius = 0;
};

class NSButtonColor : public QWidget {
  Q_OBJECT
 public:
  explicit NSButtonColor(QWidget* parent = nullptr);

  NSButton* Bt = nullptr;

  void setBackgroundColor(const QColor& color);
  void setCornerRadius(float radius) { m_CornerRadius = radius; update(); }
  void setTitle(const QString& title);
  void setFont(const QFont& font);
  void setTextColor(const QColor& color);
  void setAction(std::function<void()> action);
  void setImage(const QIcon& image);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QColor m_BackgroundColor;
  float m_CornerRadius = 0;
};

// Fills a rectangle (optionally with rounded corners) of a painter with a colour; shared by the
// views of the look.
class QPainter;
void FillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

// A view filled with the colour of a six-digit hexadecimal text ("d0dee9").
NSViewColor* CreateColorView(const QString& hexColor, QWidget* parent = nullptr);

// A label: no border, no background, not editable.
QLabel* CreateLabel(const QRect& frame, QWidget* parent = nullptr);

// A soft shadow around the view (offset 0, blur 3 points, the given colour).
void YinyingNSView(QWidget* view, const QColor& color);
