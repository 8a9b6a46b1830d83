#pragma once
// The picture of a playing video: the latest frame, fitted to the view, black around it.

#include <QImage>
#include <QWidget>

class MediaFrameView : public QWidget {
  Q_OBJECT
 public:
  explicit MediaFrameView(QWidget* parent = nullptr);
  void SetFrame(const QImage& frame);
  const QImage& Frame() const { return m_frame; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_frame;
};
