#pragma once

// The application's alerts: a message text, an informative text and buttons in reading order
// that answer 1000, 1001, 1002, ...; shown as a sheet (window-modal) or application-modal.
// Every alert of every window is made here, so they all look and answer alike; each is a child of
// the window it belongs to, and a window it blocks brings it back in front (QuestionsInFront.h).
// Its texts are shown as plain text: they quote found names and paths (PlainText.h).

#include <QMessageBox>
#include <QStringList>
#include <functional>

struct NSAlertContent {
  QString messageText;
  QString informativeText;
  // Titles, already localised; the first is the default button.
  QStringList buttons;
  QMessageBox::Icon style = QMessageBox::Information;
};

constexpr int kAlertFirstButtonReturn = 1000;
// The answer of an alert closed without any of its buttons.
constexpr int kAlertNoButtonReturn = -1;

// The alert, not yet shown.
QMessageBox* MakeAlert(const NSAlertContent& content, QWidget* parent);
// 1000 + the index of the button that closed the alert, or kAlertNoButtonReturn.
int AlertResponse(const QMessageBox* alert);
// Shows the alert window-modal over its parent; the handler (when set) gets the answer once the
// alert has closed. The alert deletes itself afterwards.
void BeginSheet(QMessageBox* alert, std::function<void(int response)> handler);
// Shows the alert application-modal and returns its answer; the alert is deleted.
int RunModal(QMessageBox* alert);
