// The file dialogs of root acting for a user: they list a folder as the user sees it, and their
// Delete, Rename and New Folder change nothing with root's rights. The recovery folder chooser
// keeps a New Folder that makes the folder with the user's rights; a dialog that picks a file to
// read has none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "LocalizedText.h"
#include "QtTestLoop.h"
#include "RecoveryFolderDialog.h"
#include "ScreenshotFolder.h"
#include "TemporaryFolder.h"
#include "UserFileDialog.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 4100041;   // whom root acts for
constexpr uid_t kOther = 4100042;  // another user of the machine

uid_t OwnerOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// Answers the next modal window of type T, from the event loop, while `context` lives.
template <class T>
void AnswerNextModal(QObject* context, std::function<void(T*)> answer) {
  auto* timer = new QTimer(context);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, context, [timer, answer] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (modal == nullptr) return;
    timer->stop();
    timer->deleteLater();
    answer(modal);
  });
  timer->start();
}

class UserFileDialogs : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
    ::chmod(m_Scratch.path().c_str(), 0755);
    // Another user's private home, a folder of that user's everyone may read, and the user's own.
    Folder("other", kOther, 0700);
    File("other/secret.txt", kOther, 0600);
    Folder("other/docs", kOther, 0700);
    Folder("shared", kOther, 0755);
    File("shared/notes.txt", kOther, 0644);
    Folder("shared/sub", kOther, 0755);
    Folder("user", kUser, 0700);
    File("user/own.txt", kUser, 0600);
    Folder("user/mine", kUser, 0700);
    // Links of the user's into the other's home: its size and date are not the user's to see.
    fs::create_symlink(Path("other/secret.txt"), Path("user/secret link"));
    fs::create_symlink(Path("other/docs"), Path("user/docs link"));
  }

  std::string Path(const std::string& name) const { return m_Scratch.file(name); }
  QString QPath(const std::string& name) const { return QString::fromStdString(Path(name)); }

  void Folder(const std::string& name, uid_t owner, mode_t mode) const {
    fs::create_directory(Path(name));
    EXPECT_EQ(::chown(Path(name).c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(Path(name).c_str(), mode), 0);
  }
  void File(const std::string& name, uid_t owner, mode_t mode) const {
    std::ofstream(Path(name)) << name;
    EXPECT_EQ(::chown(Path(name).c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(Path(name).c_str(), mode), 0);
  }

  // The names the dialog lists in a folder it had not listed, once its lister has listed it.
  static std::set<std::string> Listed(QFileDialog& dialog, const QString& folder) {
    auto* proxy = dialog.proxyModel();
    EXPECT_NE(proxy, nullptr);
    if (proxy == nullptr) return {};
    auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    bool loaded = false;
    QObject listing;  // the wait's connection ends with this call
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &listing,
                     [&loaded, folder](const QString& done) { loaded |= done == folder; });
    dialog.setDirectory(folder);
    const QModelIndex source = files->index(folder);
    EXPECT_TRUE(SpinUntil([&] { return loaded; })) << folder.toStdString();
    std::set<std::string> names;
    const QModelIndex shown = proxy->mapFromSource(source);
    for (int row = 0; shown.isValid() && row < proxy->rowCount(shown); ++row)
      names.insert(proxy->index(row, 0, shown).data().toString().toStdString());
    return names;
  }

  // The dialog's New Folder, answered with `name`; the message it showed, if any.
  static QString NewFolder(QFileDialog& dialog, const QString& folder, const QString& name) {
    dialog.setDirectory(folder);
    QString told;
    QObject answers;  // the answers not given end with this call
    AnswerNextModal<QInputDialog>(&answers, [&answers, &told, name](QInputDialog* asked) {
      AnswerNextModal<QMessageBox>(&answers, [&told](QMessageBox* box) {
        told = box->text();
        box->accept();
      });
      // The box says what it asks for.
      EXPECT_EQ(asked->labelText(), Tr("NewFolderName"));
      asked->setTextValue(name);
      asked->accept();
    });
    auto* button = dialog.findChild<QToolButton*>(QStringLiteral("userNewFolderButton"));
    EXPECT_NE(button, nullptr);
    if (button != nullptr) button->click();
    QApplication::processEvents();
    return told;
  }

  // Selects the entry and asks the dialog to delete it, by its action and by its key, and to
  // rename it in place.
  static void DeleteAndRename(QFileDialog& dialog, const QString& folder, const QString& name) {
    dialog.setDirectory(folder);
    auto* proxy = dialog.proxyModel();
    auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    const QModelIndex entry = proxy->mapFromSource(files->index(folder + "/" + name));
    ASSERT_TRUE(entry.isValid()) << name.toStdString();
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    list->setFocus();
    list->setCurrentIndex(entry);
    list->selectionModel()->select(entry, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Qt's dialog would ask whether to delete: a question shown counts as a fault here.
    bool asked = false;
    QObject answers;  // the answer not given ends with this call
    AnswerNextModal<QMessageBox>(&answers, [&asked](QMessageBox* box) {
      asked = true;
      box->button(QMessageBox::Yes) != nullptr ? box->button(QMessageBox::Yes)->click() : box->accept();
    });
    // On, as the dialog's context menu turns it on where root may write.
    auto* remove = dialog.findChild<QAction*>(QStringLiteral("qt_delete_action"));
    ASSERT_NE(remove, nullptr);
    remove->setEnabled(true);
    remove->trigger();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &shortcut);
    auto* rename = dialog.findChild<QAction*>(QStringLiteral("qt_rename_action"));
    ASSERT_NE(rename, nullptr);
    rename->setEnabled(true);
    rename->trigger();
    list->edit(entry);
    for (auto* editor : list->viewport()->findChildren<QLineEdit*>())
      EXPECT_FALSE(editor->isVisible()) << "an editor of " << name.toStdString();
    SpinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(asked) << name.toStdString();
  }

  const foundation::FileUser m_User = foundation::FileUserOf(kUser, kUser);
  TemporaryFolder m_Scratch;
};

TEST_F(UserFileDialogs, TheRecoveryFolderChooserListsAsTheUserAndMakesFoldersWithTheUsersRights) {
  RecoveryFolderDialog dialog(nullptr, QString(), QString::fromStdString(m_Scratch.path()), m_User);
  dialog.show();
  // Folders only: the other's private home shows nothing, its link in the user's home neither.
  EXPECT_EQ(Listed(dialog, QPath("other")), std::set<std::string>{});
  // As the user sees the dialog; kept for a look by eye when MIRENDALE_SCREENSHOT_DIR names a folder.
  dialog.grab().save(ScreenshotFolder() + "/chooser-other-home.png");
  EXPECT_EQ(Listed(dialog, QPath("user")), std::set<std::string>{"mine"});
  EXPECT_EQ(Listed(dialog, QPath("shared")), std::set<std::string>{"sub"});
  // Root's home is no place offered beside the list.
  EXPECT_FALSE(dialog.sidebarUrls().contains(QUrl::fromLocalFile(QDir::homePath())));
  // Qt's own New Folder, which makes the folder as root, is gone; ours makes it as the user.
  EXPECT_FALSE(dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"))->isVisible());
  EXPECT_FALSE(dialog.findChild<QAction*>(QStringLiteral("qt_new_folder_action"))->isVisible());
  const struct {
    const char* where;
    bool made;
  } cases[] = {{"other", false}, {"shared", false}, {"user", true}};
  for (const auto& c : cases) {
    const QString told = NewFolder(dialog, QPath(c.where), QStringLiteral("Recovered"));
    const std::string made = Path(std::string(c.where) + "/Recovered");
    EXPECT_EQ(fs::exists(made), c.made) << c.where;
    if (c.made) {
      EXPECT_EQ(OwnerOf(made), kUser);
      EXPECT_TRUE(told.isEmpty()) << told.toStdString();
    } else {
      // Which folder was not made, where, and why.
      EXPECT_EQ(told, TrFormat("NewFolderNotPermitted", {std::string("Recovered"), Path(c.where)})) << c.where;
    }
  }
  DeleteAndRename(dialog, QPath("shared"), QStringLiteral("sub"));
  EXPECT_TRUE(fs::is_directory(Path("shared/sub")));
  // A typed folder is judged as the user sees the folders: one below another user's private
  // home is not offered.
  EXPECT_TRUE(RecoveryFolderDialog::ChosenFolder(QPath("other/docs/new"), QPath("user"), m_User).isEmpty());
  EXPECT_FALSE(RecoveryFolderDialog::ChosenFolder(QPath("user/new"), QPath("user"), m_User).isEmpty());
}

TEST_F(UserFileDialogs, ADialogThatPicksAFileToReadListsAsTheUserAndChangesNothing) {
  UserFileDialog dialog(nullptr, m_User, QString::fromStdString(m_Scratch.path()));
  dialog.setFileMode(QFileDialog::ExistingFile);
  ShowToTheUser(dialog);
  dialog.show();
  EXPECT_EQ(Listed(dialog, QPath("other")), std::set<std::string>{});
  EXPECT_EQ(Listed(dialog, QPath("user")), (std::set<std::string>{"mine", "own.txt"}));
  dialog.grab().save(ScreenshotFolder() + "/picker-user-home.png");
  EXPECT_EQ(Listed(dialog, QPath("shared")), (std::set<std::string>{"notes.txt", "sub"}));
  // No New Folder at all.
  EXPECT_EQ(dialog.findChild<QToolButton*>(QStringLiteral("userNewFolderButton")), nullptr);
  EXPECT_FALSE(dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"))->isVisible());
  DeleteAndRename(dialog, QPath("shared"), QStringLiteral("notes.txt"));
  EXPECT_TRUE(fs::exists(Path("shared/notes.txt")));
  // The user's own file stays too: the dialog deletes nothing, even where the user could.
  DeleteAndRename(dialog, QPath("user"), QStringLiteral("own.txt"));
  EXPECT_TRUE(fs::exists(Path("user/own.txt")));
}

}  // namespace
