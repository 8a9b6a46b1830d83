#pragma once
// Runs the event loop itself, sleeping between events as an application's does (not a turn at a
// time), until `done` holds (looked at every 10 ms) or `timeoutMs` has passed.

#include <QEventLoop>
#include <QObject>
#include <QTimer>

template <class Done>
bool RunEventLoopUntil(Done done, int timeoutMs) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(10);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}
