#pragma once
// The folder chooser of a recovery. It opens in the desktop folder, or in the home folder where
// the desktop folder does not exist; it takes a typed path of a folder that does not exist yet
// (the recovery makes it); and Enter ends it exactly as the Save button does, through the same
// checks of the chosen target that follow.

#include <QString>
#include <functional>
#include <optional>

#include "UserFileDialog.h"
#include "UserFileRights.h"

class RecoveryFolderDialog : public UserFileDialog {
 public:
  // `user`: the user a root run acts for, whose view of the folders the dialog shows and with whose
  // rights its New Folder makes a folder (ShowToTheUser); none for a run of its own.
  RecoveryFolderDialog(QWidget* parent, const QString& desktopFolder, const QString& homeFolder,
                       const std::optional<foundation::FileUser>& user = foundation::DesktopFileUser());

  // Called once with the chosen folder after the dialog has closed with it.
  std::function<void(const QString& folder)> handlerChosen;

  // `desktop` when it is a folder, else `home`.
  static QString StartFolder(const QString& desktop, const QString& home);
  // The folder a typed text names, taken relative to the shown folder: an existing folder, or a
  // new one whose nearest existing ancestor is a folder; empty for anything else. Looked at with
  // the user's rights, so nothing tells the user of what the user could not see.
  static QString ChosenFolder(const QString& typed, const QString& shownFolder,
                              const std::optional<foundation::FileUser>& user = std::nullopt);

 protected:
  void accept() override;
};
