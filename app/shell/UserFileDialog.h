#pragma once
// The file dialogs of root acting for a user are the user's: they list only what the user may
// see, and change nothing with root's rights. Qt's own dialog deletes, renames and makes folders
// through its file-system model, on the main thread with the process's rights: as root, in any
// user's folders. Those actions are taken away; where the dialog chooses a place to save into,
// its New Folder makes the folder with the user's rights. Nothing the dialog shows is read as root
// either: its lister is the user's (UserFileDialog), and icons and types come from names
// (IconsByName). Without a user nothing changes.

#include <QFileDialog>
#include <QString>
#include <memory>
#include <optional>

#include "UserFileRights.h"

// Qt's own dialog. Its file-system model lists folders and looks at their entries (and through
// links) on a thread it starts as the dialog is made; that thread keeps the rights of the thread
// that made it for its whole life. Made here for a user, it is the user's: what it lists, follows
// and looks at, it does as the user, and a listing that does not end holds that thread, not the
// window. Without a user, Qt's dialog as it is.
class UserFileDialog : public QFileDialog {
 public:
  UserFileDialog(QWidget* parent, const std::optional<foundation::FileUser>& user, const QString& folder = QString());

  // Whom the dialog is for; none for a run of its own.
  const std::optional<foundation::FileUser>& User() const { return m_User; }

 private:
  class MadeAsTheUser;
  UserFileDialog(QWidget* parent, const std::optional<foundation::FileUser>& user, const QString& folder,
                 std::unique_ptr<MadeAsTheUser> making);

  std::optional<foundation::FileUser> m_User;
};

enum class UserNewFolder {
  none,       // a dialog that picks something to read: no New Folder
  asTheUser,  // a dialog that picks where to save: New Folder, made with the user's rights
};

// Set up once the dialog's mode and options are, before it is shown. The dialog becomes Qt's own
// (a desktop's dialog would act as root on its own) and read-only, and takes its icons and types
// from names; its lister, made with it, is the user's already.
void ShowToTheUser(UserFileDialog& dialog, UserNewFolder newFolder = UserNewFolder::none);

// Whether an entry stands at the path as the user sees it (a link counts; nothing is followed).
bool ExistsForTheUser(const QString& path, const std::optional<foundation::FileUser>& user);

// Makes the folder `name` in `folder` with the user's rights; 0, or why not (errno). A name is one
// component: "/", "", "." and ".." are refused (EINVAL).
int MakeFolderAsTheUser(const QString& folder, const QString& name, const std::optional<foundation::FileUser>& user);
