/*
 * Paints plain backgrounds for the shell's widgets. FilledView keeps a light and a dark colour and
 * picks between them at paint time from the widget's palette, so an appearance change needs no
 * more than a repaint. Its subclasses only hand it their colours and radius; a fixed colour is the
 * same one given twice. PageBackgroundView stands apart and paints nothing.
 */
#include "BackgroundViews.h"

#include <QPainter>

#include "NSViewColor.h"

namespace {

QColor Rgb(int r, int g, int b, qreal alpha = 1.0) {
  QColor color(r, g, b);
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace

// Lightness runs from 0 to 255 and 128 already counts as light: a window colour of (30, 32, 35)
// has a lightness of about 32 and is dark.
bool IsDarkAppearance(const QWidget* widget) { return widget->palette().color(QPalette::Window).lightness() < 128; }

FilledView::FilledView(QColor light, QColor dark, qreal radius, QWidget* parent)
    : QWidget(parent), m_Light(light), m_Dark(dark), m_Radius(radius) {}

QColor FilledView::currentColor() const { return IsDarkAppearance(this) ? m_Dark : m_Light; }

void FilledView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FillRounded(painter, rect(), m_Radius, currentColor());
}

NSWhiteAquaDark::NSWhiteAquaDark(QWidget* parent) : FilledView(Qt::white, Rgb(33, 34, 35), 0, parent) {}
NSGrayAquaDark::NSGrayAquaDark(QWidget* parent) : FilledView(Rgb(245, 245, 245), Rgb(30, 32, 35), 0, parent) {}
// The dark fill has an alpha of 0.5, so what lies behind the view shows through it.
NSTableBackground::NSTableBackground(QWidget* parent)
    : FilledView(Rgb(255, 255, 255), Rgb(50, 52, 54, 0.5), 0, parent) {}
NSLightGreyDark::NSLightGreyDark(QWidget* parent)
    : FilledView(Rgb(225, 249, 254, 0.9), Rgb(225, 249, 254, 0.4), 0, parent) {}

NSViewWhiteColor::NSViewWhiteColor(QWidget* parent) : FilledView(Qt::white, Qt::white, 1, parent) {}
NSViewBlueColor::NSViewBlueColor(QWidget* parent) : FilledView(Rgb(211, 239, 255), Rgb(211, 239, 255), 1, parent) {}
NSViewBlue2Color::NSViewBlue2Color(QWidget* parent)
    : FilledView(Rgb(255, 249, 230), Rgb(255, 249, 230), 1, parent) {}
NSViewBlue3Color::NSViewBlue3Color(QWidget* parent)
    : FilledView(Rgb(238, 238, 238), Rgb(238, 238, 238), 1, parent) {}
// Alpha 0 hides the fill in the light appearance only; the dark colour is opaque.
NSViewTransparent::NSViewTransparent(QWidget* parent)
    : FilledView(Rgb(211, 239, 255, 0), Rgb(33, 34, 35), 1, parent) {}
NSViewBlackAColor::NSViewBlackAColor(QWidget* parent) : FilledView(Rgb(0, 0, 0, 0.5), Rgb(0, 0, 0, 0.5), 1, parent) {}

NSGrayColorView::NSGrayColorView(QWidget* parent) : FilledView(Qt::gray, Qt::gray, 0, parent) {}
NSGreenColorView::NSGreenColorView(QWidget* parent) : FilledView(Qt::green, Qt::green, 0, parent) {}
NSBlueColorView::NSBlueColorView(QWidget* parent) : FilledView(Rgb(8, 136, 250), Rgb(8, 136, 250), 0, parent) {}
WhiteView::WhiteView(QWidget* parent) : FilledView(Qt::white, Qt::white, 0, parent) {}

PageBackgroundView::PageBackgroundView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
}
