/*
 * Keeps the last image and scales it at each paint, so a resize needs no new frame.
 */
#include "MediaFrameView.h"

#include <QPainter>

MediaFrameView::MediaFrameView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void MediaFrameView::SetFrame(const QImage& frame) {
  m_frame = frame;
  update();
}

void MediaFrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (m_frame.isNull()) return;
  // A 1920x1080 frame in an 800x600 view becomes 800x450, with 75 black rows above and below.
  const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, m_frame);
}
