/*
 * Shows a message box without blocking the caller and later reports the pressed button as its
 * index in the given list.
 */
#include "NSSheetAlert.h"

#include "MainQueue.h"

#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <vector>

QMessageBox* ShowSheet(QWidget* parent, const QString& message, const QString& informative,
                       const QStringList& buttons, std::function<void(int choice)> done) {
  auto* alert = new QMessageBox(QMessageBox::Information, QString(), message, QMessageBox::NoButton,
                                parent ? parent->window() : nullptr);
  alert->setInformativeText(informative);
  // The box deletes itself once closed, so the returned pointer dangles after that.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  auto list = std::make_shared<std::vector<QAbstractButton*>>();
  for (int i = 0; i < buttons.size(); ++i)
    list->push_back(alert->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
  alert->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  QObject::connect(alert, &QMessageBox::finished, alert, [alert, list, done] {
    // Stays -1 when no listed button matches, as with empty buttons, where Qt adds an OK of its
    // own.
    int choice = -1;
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i] == alert->clickedButton()) choice = static_cast<int>(i);
    // Posted with choice copied, so done needs nothing from the closing alert.
    if (done) PostToMainQueue([done, choice] { done(choice); });
  });
  alert->open();
  return alert;
}
