#pragma once

// The scanning animation of the results page: the frames of the "ScanAnimation.gif" resource
// played every 0.05 seconds over a white view; the still "ScanIcon" shows until it starts.

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVector>
#include <QWidget>

class NSScanAnimationView : public QWidget {
  Q_OBJECT
 public:
  explicit NSScanAnimationView(QWidget* parent = nullptr);
  // Frames from a file of the given path (the resource by default); none when unreadable.
  NSScanAnimationView(const QString& animationPath, QWidget* parent);

  QVector<QPixmap> ImageArr;
  QLabel* ScanImageView = nullptr;
  int64_t PayNum = 0;
  QTimer* AnimationTime = nullptr;

  // Starts from the first frame; a running animation is left alone.
  void StartAnimation();
  void StopAnimation();
  // One step of the animation (the timer's tick).
  void Tick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
