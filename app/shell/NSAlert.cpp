/*
 * Builds message boxes from a content record, shows them and reports the answer as a number
 * counted from the first button. MakeAlert stores the button order on the box, and AlertResponse
 * looks the clicked button up in it. BeginSheet returns at once and RunModal waits; each disposes
 * of the box, so use one of them, once per alert.
 */
#include "NSAlert.h"

#include <QApplication>
#include <QPushButton>

#include "NSLanguage.h"
#include "PlainText.h"
#include "QuestionsInFront.h"

namespace {
// The buttons of an alert in reading order, kept on the alert itself.
constexpr char kButtonsProperty[] = "NSAlertButtons";
}  // namespace

QMessageBox* MakeAlert(const NSAlertContent& content, QWidget* parent) {
  KeepQuestionsInFront();
  auto* alert = new QMessageBox(parent);
  alert->setIcon(content.style);
  alert->setWindowTitle(QApplication::applicationDisplayName());
  alert->setText(content.messageText);
  alert->setInformativeText(content.informativeText);
  // Alerts quote found names, paths and the reasons that name them: never read as markup.
  KeepPlain(alert);
  alert->setLayoutDirection(NSLanguage::shareInstance().Direction() == 1 ? Qt::RightToLeft : Qt::LeftToRight);
  QList<QObject*> buttons;
  for (int index = 0; index < content.buttons.size(); ++index) {
    QPushButton* button = alert->addButton(content.buttons[index],
                                           index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (index == 0) alert->setDefaultButton(button);
    buttons << button;
  }
  // Escape answers as the last button: the one that changes nothing.
  if (!buttons.isEmpty()) alert->setEscapeButton(static_cast<QPushButton*>(buttons.last()));
  // QMessageBox arranges its buttons by role and platform, so the order given by the content has
  // to be kept separately.
  alert->setProperty(kButtonsProperty, QVariant::fromValue(buttons));
  return alert;
}

int AlertResponse(const QMessageBox* alert) {
  const QList<QObject*> buttons = alert->property(kButtonsProperty).value<QList<QObject*>>();
  const qsizetype index = buttons.indexOf(alert->clickedButton());
  // A click on the second button gives kAlertFirstButtonReturn + 1; a button outside the list
  // gives kAlertNoButtonReturn.
  return index < 0 ? kAlertNoButtonReturn : kAlertFirstButtonReturn + static_cast<int>(index);
}

void BeginSheet(QMessageBox* alert, std::function<void(int response)> handler) {
  alert->setWindowModality(alert->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  // The box deletes itself after closing, so callers must not keep the pointer.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(alert, &QMessageBox::finished, alert, [alert, handler = std::move(handler)](int) {
    if (handler) handler(AlertResponse(alert));
  });
  alert->open();
}

int RunModal(QMessageBox* alert) {
  alert->setWindowModality(Qt::ApplicationModal);
  alert->exec();
  // Must be read before the delete, since the buttons belong to the alert.
  const int response = AlertResponse(alert);
  delete alert;
  return response;
}
