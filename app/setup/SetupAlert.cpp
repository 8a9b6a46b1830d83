#include "SetupAlert.h"

#include <QApplication>
#include <QPushButton>

#include "SetupLook.h"

namespace {

constexpr int kFirstButton = 1000;

void PresentWithMessageBox(const SetupAlertRequest& request, QWidget* window, std::function<void(int)> done) {
  auto* alert = new QMessageBox(window);
  alert->setIcon(request.style);
  alert->setWindowTitle(QApplication::applicationDisplayName());
  alert->setText(QString());
  alert->setInformativeText(Localized(request.informativeKey.toUtf8().constData()));
  alert->setLayoutDirection(IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  QList<QAbstractButton*> buttons;
  for (const QString& key : request.buttonKeys) {
    buttons << alert->addButton(Localized(key.toUtf8().constData()), QMessageBox::AcceptRole);
  }
  auto answer = [alert, buttons] {
    const qsizetype index = buttons.indexOf(alert->clickedButton());
    return kFirstButton + static_cast<int>(index < 0 ? 0 : index);
  };
  if (!request.sheet) {
    alert->setWindowModality(Qt::ApplicationModal);
    alert->exec();
    const int response = answer();
    delete alert;
    if (done) done(response);
    return;
  }
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(alert, &QMessageBox::finished, alert, [answer, done = std::move(done)](int) {
    if (done) done(answer());
  });
  alert->open();
}

}  // namespace

SetupAlertPresenter& CurrentSetupAlertPresenter() {
  static SetupAlertPresenter presenter = PresentWithMessageBox;
  return presenter;
}

void ShowSetupAlert(const SetupAlertRequest& request, QWidget* window, std::function<void(int)> done) {
  CurrentSetupAlertPresenter()(request, window, std::move(done));
}
