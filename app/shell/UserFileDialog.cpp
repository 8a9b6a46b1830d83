#include "UserFileDialog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "IconsByName.h"
#include "LocalizedText.h"
#include "PlainText.h"

namespace {

// The dialog's entries as the user sees them: an entry is listed only when the user may list its
// folder and reach it (through a link, its target), so neither a name nor a size nor a date of
// what the user could not see is shown; and nothing is renamed in place or dropped onto.
class UserVisibleEntries final : public QSortFilterProxyModel {
 public:
  explicit UserVisibleEntries(foundation::FileUser user) : m_User(std::move(user)) {}

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return QSortFilterProxyModel::flags(index) & ~(Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
  }
  // The file-system model sorts itself (sizes as numbers, folders first); its order is kept.
  void sort(int column, Qt::SortOrder order) override {
    if (sourceModel() != nullptr) sourceModel()->sort(column, order);
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr || !parent.isValid()) return true;
    const QByteArray folder = QFile::encodeName(files->filePath(parent));
    const QByteArray entry = QFile::encodeName(files->filePath(files->index(row, 0, parent)));
    const foundation::WritingAs as(m_User);
    struct stat info {};
    return as.ok() && ::faccessat(AT_FDCWD, folder.constData(), R_OK | X_OK, AT_EACCESS) == 0 &&
           ::stat(entry.constData(), &info) == 0;
  }

 private:
  foundation::FileUser m_User;
};

void NewFolderAsTheUser(QFileDialog& dialog, const foundation::FileUser& user) {
  const QString folder = dialog.directory().absolutePath();
  const QString base = QFileDialog::tr("New Folder");
  QString proposed = base;
  for (int n = 2; n < 1000 && ExistsForTheUser(folder + "/" + proposed, user); ++n)
    proposed = base + QString::number(n);
  bool ok = false;
  const QString name =
      QInputDialog::getText(&dialog, base, Tr("NewFolderName"), QLineEdit::Normal, proposed, &ok).trimmed();
  if (!ok || name.isEmpty()) return;
  if (const int error = MakeFolderAsTheUser(folder, name, user)) {
    // Which folder was not made, and where.
    const std::string made = name.toStdString(), in = folder.toStdString();
    WarnPlain(&dialog, base,
              error == EACCES || error == EPERM
                  ? TrFormat("NewFolderNotPermitted", {made, in})
                  : TrFormat("NewFolderRefused", {made, in, std::string(std::strerror(error))}));
    return;
  }
  dialog.selectFile(name);
}

// Qt's New Folder button gives way to one of ours in its place: Qt's turns itself on and off by
// root's rights and makes the folder as root.
void ReplaceNewFolderButton(QFileDialog& dialog, const foundation::FileUser& user, QToolButton* qts) {
  for (auto* layout : dialog.findChildren<QBoxLayout*>()) {
    const int at = layout->indexOf(qts);
    if (at < 0) continue;
    auto* ours = new QToolButton(qts->parentWidget());
    ours->setObjectName(QStringLiteral("userNewFolderButton"));
    ours->setIcon(qts->icon());
    ours->setIconSize(qts->iconSize());
    ours->setAutoRaise(qts->autoRaise());
    ours->setToolTip(qts->toolTip());
    ours->setAccessibleName(qts->accessibleName());
    QObject::connect(ours, &QToolButton::clicked, &dialog, [&dialog, user] { NewFolderAsTheUser(dialog, user); });
    layout->insertWidget(at + 1, ours);
    return;
  }
}

// The dialog's icon provider lives as long as the dialog's model: it goes with the dialog's
// children, after the model, which was made before it.
class IconsOfTheDialog final : public QObject {
 public:
  IconsOfTheDialog(QFileDialog& dialog, const foundation::FileUser& user)
      : QObject(&dialog), m_Icons(std::make_unique<IconsByName>(user)) {}
  IconsByName* Icons() const { return m_Icons.get(); }

 private:
  std::unique_ptr<IconsByName> m_Icons;
};

}  // namespace

// The user's rights on the making thread while the dialog is made. No desktop's dialog is made
// meanwhile either: as root acting for a user the dialog is Qt's own, and a desktop's library
// would start threads of its own that kept the user's rights.
class UserFileDialog::MadeAsTheUser {
 public:
  explicit MadeAsTheUser(const std::optional<foundation::FileUser>& user)
      : m_Native(user && !QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)), m_Rights(user) {
    if (m_Native) QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }
  ~MadeAsTheUser() {
    if (m_Native) QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
  }
  MadeAsTheUser(const MadeAsTheUser&) = delete;
  MadeAsTheUser& operator=(const MadeAsTheUser&) = delete;

 private:
  const bool m_Native;  // a desktop's dialog was allowed before
  const foundation::WritingAs m_Rights;
};

UserFileDialog::UserFileDialog(QWidget* parent, const std::optional<foundation::FileUser>& user, const QString& folder)
    : UserFileDialog(parent, user, folder, std::make_unique<MadeAsTheUser>(user)) {}

UserFileDialog::UserFileDialog(QWidget* parent, const std::optional<foundation::FileUser>& user, const QString& folder,
                               std::unique_ptr<MadeAsTheUser> making)
    : QFileDialog(parent, QString(), folder), m_User(user) {
  making.reset();
}

bool ExistsForTheUser(const QString& path, const std::optional<foundation::FileUser>& user) {
  const foundation::WritingAs as(user);
  struct stat info {};
  return as.ok() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

int MakeFolderAsTheUser(const QString& folder, const QString& name, const std::optional<foundation::FileUser>& user) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
    return EINVAL;
  const foundation::WritingAs as(user);
  if (!as.ok()) return EPERM;
  const int held = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0) return errno;
  // As Qt makes a folder: what the process's mask leaves of 0777.
  const int error = ::mkdirat(held, QFile::encodeName(name).constData(), 0777) == 0 ? 0 : errno;
  ::close(held);
  return error;
}

void ShowToTheUser(UserFileDialog& dialog, UserNewFolder newFolder) {
  const std::optional<foundation::FileUser>& user = dialog.User();
  if (!user) return;
  // A desktop's dialog would act in this process, as root, beyond our reach.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ReadOnly);
  // A link is shown as the user made it; its target is never looked up (as root) in its stead.
  dialog.setOption(QFileDialog::DontResolveSymlinks);
  dialog.setIconProvider((new IconsOfTheDialog(dialog, *user))->Icons());
  dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setProxyModel(new UserVisibleEntries(*user));
  // The places beside the list are the computer and the user's home, not root's.
  QList<QUrl> places{QUrl(QStringLiteral("file:"))};
  if (const passwd* entry = ::getpwuid(user->uid)) places << QUrl::fromLocalFile(QFile::decodeName(entry->pw_dir));
  dialog.setSidebarUrls(places);
  // Qt's dialog names its actions; each would act as root on the file-system model.
  for (const char* name : {"qt_rename_action", "qt_delete_action", "qt_new_folder_action"}) {
    if (auto* action = dialog.findChild<QAction*>(QLatin1String(name))) {
      QObject::disconnect(action, nullptr, &dialog, nullptr);
      action->setVisible(false);
    }
  }
  for (auto* shortcut : dialog.findChildren<QShortcut*>()) {
    if (shortcut->key() == QKeySequence(QKeySequence::Delete)) QObject::disconnect(shortcut, nullptr, &dialog, nullptr);
  }
  for (const char* name : {"listView", "treeView"}) {
    if (auto* view = dialog.findChild<QAbstractItemView*>(QLatin1String(name)))
      view->setDragDropMode(QAbstractItemView::DragOnly);
  }
  if (auto* qts = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"))) {
    QObject::disconnect(qts, nullptr, &dialog, nullptr);
    qts->hide();
    if (newFolder == UserNewFolder::asTheUser) ReplaceNewFolderButton(dialog, *user, qts);
  }
}
