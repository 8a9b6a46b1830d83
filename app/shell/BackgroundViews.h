#pragma once

// Background views of the look: some follow the light or dark appearance, some have a fixed
// colour with corners rounded by one point, some fill their whole area.

#include <QColor>
#include <QWidget>

// True when the application's palette is dark (window colour darker than mid grey).
bool IsDarkAppearance(const QWidget* widget);

// A view filled by a colour chosen per appearance, with the given corner radius.
class FilledView : public QWidget {
  Q_OBJECT
 public:
  FilledView(QColor light, QColor dark, qreal radius, QWidget* parent = nullptr);
  QColor currentColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_Light;
  QColor m_Dark;
  qreal m_Radius;
};

#define MIRENDALE_FILLED_VIEW(Name)                  \
  class Name : public FilledView {                   \
   public:                                           \
    explicit Name(QWidget* parent = nullptr);        \
  };

// Following the appearance.
MIRENDALE_FILLED_VIEW(NSWhiteAquaDark)
MIRENDALE_FILLED_VIEW(NSGrayAquaDark)
MIRENDALE_FILLED_VIEW(NSTableBackground)
MIRENDALE_FILLED_VIEW(NSLightGreyDark)
// Fixed colours, corners rounded by one point (NSViewTransparent shows nothing when light).
MIRENDALE_FILLED_VIEW(NSViewWhiteColor)
MIRENDALE_FILLED_VIEW(NSViewBlueColor)
MIRENDALE_FILLED_VIEW(NSViewBlue2Color)
MIRENDALE_FILLED_VIEW(NSViewBlue3Color)
MIRENDALE_FILLED_VIEW(NSViewTransparent)
MIRENDALE_FILLED_VIEW(NSViewBlackAColor)
// Square fills.
MIRENDALE_FILLED_VIEW(NSGrayColorView)
MIRENDALE_FILLED_VIEW(NSGreenColorView)
MIRENDALE_FILLED_VIEW(NSBlueColorView)
MIRENDALE_FILLED_VIEW(WhiteView)

#undef MIRENDALE_FILLED_VIEW

// Draws nothing and is not opaque.
class PageBackgroundView : public QWidget {
  Q_OBJECT
 public:
  explicit PageBackgroundView(QWidget* parent = nullptr);
};
