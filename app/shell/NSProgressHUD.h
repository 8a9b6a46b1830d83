#pragma once

// Transient messages over a window and one-button alerts. A busy message (spinner and text on a
// rounded light panel over the dimmed window) stays until its owner hides it; a timed text-only
// message hides itself; alerts have one button, the localised "确定".

#include <QColor>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "NSViewColor.h"

// Covers the host window, dims it and swallows the clicks meant for what lies beneath.
class NSProgressHUDView : public QWidget {
  Q_OBJECT
 public:
  explicit NSProgressHUDView(QWidget* parent);
  QColor backgroundColor;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A spinning indicator of twelve fading spokes.
class NSSpinningIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit NSSpinningIndicator(QWidget* parent);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return m_Timer.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer m_Timer;
  int m_Step = 0;
};

using AlertHandler = std::function<void(int response)>;

class NSProgressHUD : public QObject {
  Q_OBJECT
 public:
  // The response an alert's one button gives.
  static constexpr int kFirstButtonReturn = 1000;

  // Busy message; stays until the caller sends Hidden to the returned instance. Null when
  // there is no window.
  static std::shared_ptr<NSProgressHUD> ShowMessage(const QString& text, QWidget* window);
  // Text-only message that hides itself after 2 seconds.
  static void ShowInfo(const QString& text, QWidget* window);
  // Window-modal alerts, children of the window they belong to; the handler (when set) gets the
  // response once the alert ends.
  static void ShowAlert(const QString& message, QWidget* window, AlertHandler handler);
  static void ShowAlertTitle(const QString& title, QWidget* window, AlertHandler handler);

  // The alert these methods show, not yet shown (message text, informative text).
  static QMessageBox* MakeAlert(const QString& messageText, const QString& informativeText, QWidget* parent);

  // Builds the views over the window; no window means the active window at this moment.
  explicit NSProgressHUD(QWidget* window);
  ~NSProgressHUD() override;

  void sTitle(const QString& text);
  void ShowMessage();
  void Show(float seconds);
  // Hides and removes the overlay and stops the spinner; again or before showing, nothing happens.
  void Hidden();

  QPointer<NSProgressHUDView> MainView;
  QPointer<NSViewColor> backgroundColor;
  QPointer<QLabel> Title;
  QPointer<QWidget> Window;
  QPointer<NSSpinningIndicator> LoadAnimation;
  QTimer* CloseTimer = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Kind { None, Busy, Timed };
  void Layout();

  Kind m_Kind = Kind::None;
  bool m_OwnedByTimer = false;
};
