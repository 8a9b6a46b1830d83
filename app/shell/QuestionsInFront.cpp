#include "QuestionsInFront.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The X protocol's events as the xcb platform hands them over: 32 bytes, the kind in the first (its
// top bit marks an event another client sent), the window of a button press at byte 12, of a
// focus-in at byte 4.
constexpr uint8_t kButtonPress = 4;
constexpr uint8_t kFocusIn = 9;

uint32_t WindowOfEvent(const void* message) {
  const auto* bytes = static_cast<const unsigned char*>(message);
  const uint8_t kind = bytes[0] & 0x7f;
  const size_t at = kind == kButtonPress ? 12 : kind == kFocusIn ? 4 : 0;
  if (at == 0) return 0;
  uint32_t window = 0;
  std::memcpy(&window, bytes + at, sizeof window);
  return window;
}

// The window `window` lies over: its parent's, else the one it was shown over.
QWindow* Below(const QWindow* window) { return window->parent() ? window->parent() : window->transientParent(); }

bool IsBelow(const QWindow* window, const QWindow* above) {
  int steps = 0;  // a chain of windows is short; a loop is never walked for ever
  for (const QWindow* at = Below(above); at && steps < 64; at = Below(at), ++steps)
    if (at == window) return true;
  return false;
}

// Whether the modal window `question` blocks `window`, as Qt decides it.
bool Blocks(const QWindow* question, const QWindow* window) {
  if (question == window || !question->isVisible()) return false;
  switch (question->modality()) {
    case Qt::ApplicationModal:
      return !IsBelow(question, window);  // its own windows stay usable
    case Qt::WindowModal:
      for (const QWindow* at = window; at; at = Below(at))
        if (IsBelow(at, question)) return true;
      return false;
    case Qt::NonModal:
      break;
  }
  return false;
}

// Through its widget where it has one, so that the widgets' order follows.
void Raise(QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) {
      widget->raise();
      return;
    }
  window->raise();
}

QWindow* DirectBlocker(const QWindow* window) {
  if (QWindow* front = QGuiApplication::modalWindow(); front && Blocks(front, window)) return front;
  for (QWindow* candidate : QGuiApplication::allWindows())
    if (Blocks(candidate, window)) return candidate;
  return nullptr;
}

class QuestionsInFront : public QObject, public QAbstractNativeEventFilter {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowActivate && type != QEvent::FocusIn && type != QEvent::MouseButtonPress) return false;
    QWindow* window = nullptr;
    if (watched->isWindowType())
      window = static_cast<QWindow*>(watched);
    else if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
      window = static_cast<QWidget*>(watched)->windowHandle();
    if (window && BlockingQuestion(window)) Later(window);
    return false;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const uint32_t id = WindowOfEvent(message);
    if (id == 0) return false;
    for (QWindow* window : QGuiApplication::topLevelWindows())
      if (window->handle() && static_cast<uint32_t>(window->winId()) == id && BlockingQuestion(window)) Later(window);
    return false;  // Qt goes on with the event as it would
  }

 private:
  // After the window manager has raised the window for the click, and Qt has handled the event.
  void Later(QWindow* window) {
    QPointer<QWindow> held(window);
    QTimer::singleShot(0, this, [held] {
      if (held) RaiseBlockingQuestion(held);
    });
  }
};

}  // namespace

void KeepQuestionsInFront() {
  static QuestionsInFront* watch = nullptr;
  if (watch || !qApp) return;
  watch = new QuestionsInFront;
  watch->setParent(qApp);
  qApp->installEventFilter(watch);
  qApp->installNativeEventFilter(watch);
}

QWindow* BlockingQuestion(QWindow* window) {
  QWindow* question = window ? DirectBlocker(window) : nullptr;
  // An alert over an alert: the one in front.
  for (int steps = 0; question && steps < 16; ++steps) {
    QWindow* next = DirectBlocker(question);
    if (!next) break;
    question = next;
  }
  return question;
}

void RaiseBlockingQuestion(QWindow* window) {
  QWindow* question = BlockingQuestion(window);
  if (!question) return;
  // The windows between, from the blocked one's side, then the question itself in front of them.
  std::vector<QWindow*> chain;
  for (QWindow* at = question; at && at != window && chain.size() < 64; at = Below(at)) chain.push_back(at);
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) Raise(*at);
  question->requestActivate();
}
