#pragma once

// The flat button of the application's look: an optional image beside an optional title, drawn
// by hand so that colours, corner, border and the side of the image are exactly as set.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

class NSButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum ImagePosition { ImageLeft = 2, ImageRight = 3 };
  enum Alignment { AlignLeft = 0, AlignCentre = 2 };

  explicit NSButton(QWidget* parent = nullptr);

  void setImage(const QIcon& image) { setIcon(image); update(); }
  void setImagePosition(ImagePosition position) { m_ImagePosition = position; update(); }
  ImagePosition imagePosition() const { return m_ImagePosition; }
  void setAlignment(Alignment alignment) { m_Alignment = alignment; update(); }
  void setTextColor(const QColor& color) { m_TextColor = color; update(); }
  QColor textColor() const { return m_TextColor; }
  void setBackgroundColor(const QColor& color) { m_BackgroundColor = color; update(); }
  QColor backgroundColor() const { return m_BackgroundColor; }
  void setCornerRadius(qreal radius) { m_CornerRadius = radius; update(); }
  void setBorder(qreal width, const QColor& color) { m_BorderWidth = width; m_BorderColor = color; update(); }
  // The title and its tool tip.
  void setTitle(const QString& title);

  // Width of the image, the gap and the title at the current font.
  int contentWidth() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImagePosition m_ImagePosition = ImageLeft;
  Alignment m_Alignment = AlignCentre;
  QColor m_TextColor = Qt::black;
  QColor m_BackgroundColor;  // invalid: no fill
  QColor m_BorderColor;
  qreal m_BorderWidth = 0;
  qreal m_CornerRadius = 0;
};

// A button filled with a colour, with rounded corners and no title.
NSButton* CreateColor(const QRect& frame, const QColor& color, qreal radius, QWidget* parent = nullptr);
// A button showing an image, no title.
NSButton* CreateImage(const QRect& frame, const QIcon& image, QWidget* parent = nullptr);
