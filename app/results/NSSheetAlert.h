#pragma once
// Alerts shown as window-modal sheets: the text of a key as informative text, buttons in reading
// order; the choice (0 for the first button, 1 for the second, ...) reaches the callback on a
// later turn of the main queue, after the sheet has closed.

#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

QMessageBox* ShowSheet(QWidget* parent, const QString& message, const QString& informative,
                       const QStringList& buttons, std::function<void(int choice)> done = {});
