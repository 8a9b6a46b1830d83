/*
 * Shows alerts through a replaceable presenter: ShowSetupAlert forwards the request and its
 * completion to it, and by default PresentWithMessageBox translates the keys, builds the box and
 * runs it modal or as a sheet. Both ways pass the response through the same `answer` step, and an
 * empty `done` is allowed.
 */
#include "SetupAlert.h"

#include "LocalizedText.h"
#include "NSAlert.h"
#include "SetupLook.h"

namespace {

void PresentWithMessageBox(const SetupAlertRequest& request, QWidget* window, std::function<void(int)> done) {
  const QString message = request.messageKey.isEmpty() ? QString() : Tr(request.messageKey.toUtf8().constData());
  const QString informative = Tr(request.informativeKey.toUtf8().constData());
  NSAlertContent content{
      message, request.argument.isEmpty() ? informative : FormatText(informative, request.argument), {}, request.style};
  for (const QString& key : request.buttonKeys) content.buttons << Tr(key.toUtf8().constData());
  QMessageBox* alert = MakeAlert(content, window);
  // An alert closed without a button answers as its first one.
  auto answer = [](int response) { return response < 0 ? kAlertFirstButtonReturn : response; };
  if (!request.sheet) {
    const int response = answer(RunModal(alert));
    if (done) done(response);
    return;
  }
  BeginSheet(alert, [answer, done = std::move(done)](int response) {
    if (done) done(answer(response));
  });
}

}  // namespace

SetupAlertPresenter& CurrentSetupAlertPresenter() {
  // Created on first use and handed out by reference, so assigning to the result changes the
  // presenter for all later alerts.
  static SetupAlertPresenter presenter = PresentWithMessageBox;
  return presenter;
}

void ShowSetupAlert(const SetupAlertRequest& request, QWidget* window, std::function<void(int)> done) {
  CurrentSetupAlertPresenter()(request, window, std::move(done));
}
