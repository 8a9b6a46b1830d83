#pragma once

// A window of the application's look: frameless, with a client-side title bar that carries the
// title and the group of standard buttons, a light background and a content area below the bar.
// Dragging the bar moves the window; the edges resize it when it is resizable.

#include <QLabel>
#include <QWidget>

#include "CustomWindowButtonView.h"

class NSSmallWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTitleBarHeight = 28;
  static constexpr int kResizeMargin = 5;

  explicit NSSmallWindow(QWidget* parent = nullptr);

  CustomWindowButtonView* windowButtons() const { return m_Buttons; }
  // The area below the title bar; the window sizes we design for are its sizes.
  QWidget* contentView() const { return m_Content; }
  QLabel* titleLabel() const { return m_Title; }

  // Sets the content size; a fixed window gets it as minimum and maximum.
  void setContentSize(const QSize& size);
  void setResizable(bool resizable);
  bool isResizable() const { return m_Resizable; }
  void setBackgroundColor(const QColor& color);
  void setTitle(const QString& title);
  // Places the standard buttons for the given direction (1 right to left).
  void UpdateWindowsBt(int64_t direction);
  // Keeps the window above `over`'s window (before it is shown): window managers keep a dialog above
  // the window it belongs to, and its questions above it, where a plain window goes behind the
  // window clicked.
  void setShownOver(QWidget* over);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Qt::Edges EdgesAt(const QPoint& point) const;
  void ToggleZoom();

  CustomWindowButtonView* m_Buttons;
  QLabel* m_Title;
  QWidget* m_Content;
  QColor m_Background;
  bool m_Resizable = false;
  int64_t m_Direction = 0;
};
