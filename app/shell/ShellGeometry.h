#pragma once

// Frames of the look are given with the origin at the bottom left of the parent, as the
// window descriptions state them; Qt places children from the top left. This is the one place
// that converts.

#include <QRect>
#include <QRectF>

inline QRect FrameFromBottomLeft(qreal x, qreal y, qreal width, qreal height, qreal parentHeight) {
  return QRectF(x, parentHeight - y - height, width, height).toRect();
}
