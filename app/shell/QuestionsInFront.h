#pragma once
// A window blocked by a question (a modal alert or dialog of its own, or of a window shown over it)
// brings that question back in front when it is activated or clicked. A window manager raises the
// window clicked, and Qt gives a blocked window neither the click nor the activation, so without
// this the question stays behind it and the application looks frozen.

class QWindow;

// Installs the watch once for the process (main thread, once the application exists); every alert
// does so as it is made.
void KeepQuestionsInFront();

// The question in front of everything that blocks `window` (an alert over an alert: the last), or
// nullptr when nothing blocks it.
QWindow* BlockingQuestion(QWindow* window);

// Raises the question that blocks `window` with the windows between them, and activates it.
void RaiseBlockingQuestion(QWindow* window);
