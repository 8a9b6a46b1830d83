#include "IconsByName.h"

#include <QFileInfo>
#include <QIcon>

IconsByName::IconsByName(foundation::FileUser user) : m_User(std::move(user)) {
  setOptions(DontUseCustomDirectoryIcons);
}

QIcon IconsByName::icon(const QFileInfo& info) const {
  // The lister found most kinds already; an entry whose target it could not reach is looked at
  // again here, as the user, so a link leads nowhere the user could not go.
  const foundation::WritingAs as(m_User);
  if (!as.ok()) return icon(File);
  if (info.isDir()) return icon(info.isRoot() ? Drive : Folder);
  const QMimeType type = TypeOfName(info);
  const QMutexLocker lock(&m_IconsLock);
  auto known = m_IconOfType.constFind(type.name());
  if (known == m_IconOfType.constEnd())
    known = m_IconOfType.insert(
        type.name(), QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), icon(File))));
  return *known;
}

QString IconsByName::type(const QFileInfo& info) const {
  const foundation::WritingAs as(m_User);
  if (as.ok() && !info.isFile()) return QFileIconProvider::type(info);
  const QMimeType type = TypeOfName(info);
  return type.comment().isEmpty() ? type.name() : type.comment();
}

QMimeType IconsByName::TypeOfName(const QFileInfo& info) const {
  return m_Types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}
