/*
 * Plays an animation by swapping pixmaps in a centred label. The constructor decodes the frames up
 * front, and a timer that exists only while the animation runs steps through them with Tick.
 * Stopping leaves the last shown frame in place.
 */
#include "NSScanAnimationView.h"

#include <QImageReader>
#include <QPainter>

#include "NamedImage.h"
#include "StandardPaths.h"

namespace {

constexpr int kImageSize = 150;
constexpr int kFrameLimit = 1000;

}  // namespace

NSScanAnimationView::NSScanAnimationView(QWidget* parent)
    : NSScanAnimationView(QString::fromStdString(foundation::ResourceDir()) + "/images/ScanAnimation.gif", parent) {}

NSScanAnimationView::NSScanAnimationView(const QString& animationPath, QWidget* parent) : QWidget(parent) {
  QImageReader reader(animationPath);
  // The frame count bounds the walk; a damaged file gives what could be read.
  for (int index = 0; index < kFrameLimit && reader.canRead(); ++index) {
    const QImage frame = reader.read();
    if (frame.isNull()) break;
    ImageArr.push_back(QPixmap::fromImage(frame));
  }
  ScanImageView = new QLabel(this);
  ScanImageView->setScaledContents(true);
  ScanImageView->setPixmap(NamedImage("ScanIcon").pixmap(kImageSize, kImageSize));
  ScanImageView->setGeometry((width() - kImageSize) / 2, (height() - kImageSize) / 2, kImageSize, kImageSize);
}

void NSScanAnimationView::StartAnimation() {
  // A non-null timer marks a running animation, so a second start neither adds a timer nor resets
  // the frame.
  if (AnimationTime != nullptr) return;
  PayNum = 0;
  AnimationTime = new QTimer(this);
  connect(AnimationTime, &QTimer::timeout, this, &NSScanAnimationView::Tick);
  AnimationTime->start(50);
}

void NSScanAnimationView::StopAnimation() {
  if (AnimationTime == nullptr) return;
  AnimationTime->stop();
  // Deferred deletion allows stopping from within the timer's own signal.
  AnimationTime->deleteLater();
  AnimationTime = nullptr;
}

void NSScanAnimationView::Tick() {
  // Without frames the still icon stays on show.
  if (ImageArr.isEmpty()) return;
  PayNum += 1;
  // With 3 frames the ticks after a start show 1, 2, 0, 1.
  if (PayNum >= ImageArr.size()) PayNum = 0;
  ScanImageView->setPixmap(ImageArr[static_cast<qsizetype>(PayNum)]);
}

void NSScanAnimationView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}

void NSScanAnimationView::resizeEvent(QResizeEvent*) {
  ScanImageView->move((width() - ScanImageView->width()) / 2, (height() - ScanImageView->height()) / 2);
}
