#pragma once

// A controller that owns one window of the look and builds it on first use; until then the
// window is not loaded and relabelling it does nothing.

#include <QObject>
#include <memory>

#include "NSSmallWindow.h"

class NSViewColor;

class NSWindowController : public QObject {
  Q_OBJECT
 public:
  NSWindowController();
  ~NSWindowController() override;

  bool isWindowLoaded() const { return m_Window != nullptr; }
  // Loads the window when needed.
  NSSmallWindow* window();
  // Loads, shows and raises the window; the first time it is centred on the sender's window.
  void showWindow(QWidget* sender);

 protected:
  // Builds the window's contents; runs once, when the window loads.
  virtual void windowDidLoad() = 0;
  // The small windows' shared look: only the close button, background "eef3f7", a fixed content
  // size, and a white card with corner radius 5 and a soft shadow, inset by the margin.
  NSViewColor* SetUpCardWindow(const QSize& contentSize, int cardMargin);

 private:
  std::unique_ptr<NSSmallWindow> m_Window;
  bool m_Placed = false;
};
