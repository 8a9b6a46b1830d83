#pragma once
// A QCoreApplication for the test process and a wait that keeps its event loop turning.

#include <QCoreApplication>

#include <chrono>
#include <functional>

inline QCoreApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "client_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

// Also turns the loop of an application the test's main made (a QApplication for widgets).
inline bool SpinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  if (!QCoreApplication::instance()) TestApplication();
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline void SpinFor(std::chrono::milliseconds span) {
  SpinUntil([] { return false; }, span);
}
