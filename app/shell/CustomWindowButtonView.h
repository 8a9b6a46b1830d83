#pragma once

// The window's close, minimise and zoom buttons, drawn by the application inside a client-side
// title bar. While the pointer is anywhere over the group all three show their symbols.

#include <QAbstractButton>
#include <QWidget>

class WindowButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum Kind { Close, Minimise, Zoom };
  static constexpr int kWidth = 14;
  static constexpr int kHeight = 16;

  WindowButton(Kind kind, QWidget* parent);
  Kind kind() const { return m_Kind; }
  QSize sizeHint() const override { return QSize(kWidth, kHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind m_Kind;
};

class CustomWindowButtonView : public QWidget {
  Q_OBJECT
 public:
  explicit CustomWindowButtonView(QWidget* parent = nullptr);

  bool mouseInside = false;
  WindowButton* closeButton = nullptr;
  WindowButton* minitButton = nullptr;
  WindowButton* zoomButton = nullptr;

  // Whether the pointer is over the group (asked by the buttons when they draw).
  bool _mouseInGroup() const { return mouseInside; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// Places the three buttons of a title bar: left to right from x 12 in the order close,
// minimise, zoom; right to left from x = width - 66 in the order zoom, minimise, close; each next
// one 6 points after the previous; y 5. Hidden buttons keep their place. The group view takes
// the buttons' common frame. `direction` is 1 for right to left.
void UpdateWindowsBt(CustomWindowButtonView* group, int windowWidth, int64_t direction);
