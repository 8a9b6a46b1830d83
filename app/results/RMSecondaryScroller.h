#pragma once
// A scroller drawn over the edge of a scroll area's content instead of beside it: it shows when
// its position changes and fades out 0.6 seconds later, unless the pointer rests on it. The
// area's own scroller stays in charge of range and position, hidden; this one follows it.

#include <QPointer>
#include <QScrollBar>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

class RMSecondaryScroller : public QScrollBar {
  Q_OBJECT
 public:
  static constexpr int kFadeDelayMs = 600;

  // Replaces both scrollers of the area by overlay scrollers.
  static void Install(QAbstractScrollArea* area);

  RMSecondaryScroller(Qt::Orientation orientation, QScrollBar* observed, QAbstractScrollArea* area);

  bool isHovered() const { return m_Hovered; }
  bool isFadeOutPending() const;
  qreal opacity() const;
  // Starts the fade to transparent (what the fade-out delay ends in).
  void fadeOut();

 protected:
  void sliderChange(SliderChange change) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowAndScheduleFadeOut();
  void PlaceOverArea();

  QPointer<QScrollBar> m_Observed;
  QAbstractScrollArea* m_Area = nullptr;
  QGraphicsOpacityEffect* m_Opacity = nullptr;
  QPropertyAnimation* m_Fade = nullptr;
  QTimer* m_FadeOutTimer = nullptr;
  bool m_Hovered = false;
  bool m_FadingOutDelayed = false;
};
