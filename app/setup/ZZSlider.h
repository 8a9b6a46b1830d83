#pragma once

// A horizontal slider with two knobs choosing a sub-range; reports every accepted knob move.

#include <QLabel>
#include <QWidget>
#include <functional>

class ZZSlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kKnob = 35;

  explicit ZZSlider(QWidget* parent = nullptr);

  // Stores range and values and lays the knobs out; does not report.
  void Load(int minimum, int maximum, int right, int left);
  // One drag event of a knob: the translation since the drag began, and whether it ended.
  void LeftImageEvent(double translation, bool ended);
  void RightImageEvent(double translation, bool ended);
  void NoticeMessgae();

  int nMinValue = 0;
  int nMaxValue = 100;
  double fLeftValue = 0;
  double fRightValue = 100;
  double fLeftPontX = 0;
  double fRightPontX = 0;
  double fLeftCenterValue = 0;
  double fRightCenterValue = 0;
  std::function<void(float left, float right)> block;

  QWidget* defaultSliderView = nullptr;
  QWidget* LeftSliderView = nullptr;
  QWidget* RightSliderView = nullptr;
  QLabel* LeftCenterImage = nullptr;
  QLabel* RightCenterImage = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double Span() const { return width() - kKnob; }
  double PositionOf(double value) const;
  double ValueAt(double position) const;
  void PlaceLeft(double position);
  void PlaceRight(double position);
  void LayoutStored();

  double m_DragStartX = 0;
};
