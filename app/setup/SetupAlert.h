#pragma once

// The alerts of the set-up screens: an empty message text, the text of a key as informative
// text (its "%@" filled with the argument, when one is given), buttons by key in reading order
// (answers 1000, 1001, ...). A sheet answers later through its completion; a modal alert answers
// before returning. Tests replace the presenter.

#include <QMessageBox>
#include <QStringList>
#include <functional>

struct SetupAlertRequest {
  QString informativeKey;
  QStringList buttonKeys;
  QMessageBox::Icon style = QMessageBox::Information;
  bool sheet = true;
  QString messageKey = QString();  // the bold line above the text; none when empty
  QString argument = QString();    // fills the text's "%@"; none when empty
};

using SetupAlertPresenter =
    std::function<void(const SetupAlertRequest& request, QWidget* window, std::function<void(int)> done)>;

// The presenter in use (main thread).
SetupAlertPresenter& CurrentSetupAlertPresenter();
void ShowSetupAlert(const SetupAlertRequest& request, QWidget* window, std::function<void(int)> done = {});
