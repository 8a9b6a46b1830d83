#include "RecoveryFolderDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "UserFileDialog.h"

RecoveryFolderDialog::RecoveryFolderDialog(QWidget* parent, const QString& desktopFolder, const QString& homeFolder,
                                           const std::optional<foundation::FileUser>& user)
    : UserFileDialog(parent, user, StartFolder(desktopFolder, homeFolder)) {
  // Our own accept needs the dialog's widgets, which a platform dialog does not have.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly);
  setLabelText(QFileDialog::Accept, Tr("保存"));
  ShowToTheUser(*this, UserNewFolder::asTheUser);
  // Paths read left to right in every language: mirrored, "/home/user/out-ar" would show as
  // "home/user/out-/" followed by "ar".
  ShowLeftToRight(this);
  // The dialog turns its accept button off for a typed folder that does not exist; a folder that
  // can be made keeps it on (this runs after the dialog's own handler of the same change).
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (edit != nullptr && buttons != nullptr) {
    connect(edit, &QLineEdit::textChanged, this, [this, buttons](const QString& text) {
      QPushButton* save = buttons->button(QDialogButtonBox::Open);
      if (save != nullptr && !ChosenFolder(text.trimmed(), directory().absolutePath(), User()).isEmpty())
        save->setEnabled(true);
    });
  }
}

QString RecoveryFolderDialog::StartFolder(const QString& desktop, const QString& home) {
  return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : home;
}

QString RecoveryFolderDialog::ChosenFolder(const QString& typed, const QString& shownFolder,
                                           const std::optional<foundation::FileUser>& user) {
  if (typed.isEmpty()) return {};
  const QString path = QDir::cleanPath(QDir::isAbsolutePath(typed) ? typed : QDir(shownFolder).filePath(typed));
  const foundation::WritingAs as(user);
  if (!as.ok()) return {};
  // Up to the first part of the path that exists: it must be a folder.
  QFileInfo existing(path);
  while (!existing.exists() && existing.absoluteFilePath() != existing.absolutePath()) {
    existing = QFileInfo(existing.absolutePath());
  }
  return existing.isDir() ? path : QString();
}

void RecoveryFolderDialog::accept() {
  const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QString typed = edit != nullptr ? edit->text().trimmed() : QString();
  // Nothing typed: the folder shown or selected in the list.
  const QString chosen =
      typed.isEmpty() ? selectedFiles().value(0) : ChosenFolder(typed, directory().absolutePath(), User());
  if (chosen.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), Tr("请检查恢复路径，是否支持文件恢复？"));
    return;
  }
  // QFileDialog's own accept would refuse a folder that does not exist yet.
  QDialog::accept();
  if (handlerChosen) handlerChosen(chosen);
}
