#pragma once
// Icons and types of a file dialog's entries from their names and kinds alone. Qt's own provider
// reads up to 16 KiB of a file to tell its type (and a desktop's theme asks its own library, which
// reads as much), on the main thread: as root acting for a user, through any link of the user's
// to another user's file, and held for as long as a slow mount holds the read. What it still asks
// of an entry (whether a folder) is asked with the user's rights.

#include <QFileIconProvider>
#include <QHash>
#include <QMutex>
#include <QIcon>
#include <QMimeDatabase>

#include "UserFileRights.h"

class IconsByName final : public QFileIconProvider {
 public:
  explicit IconsByName(foundation::FileUser user);

  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;

 private:
  // The type a file's name gives (by its extension or a known whole name); the default type when
  // none does.
  QMimeType TypeOfName(const QFileInfo& info) const;

  foundation::FileUser m_User;
  QMimeDatabase m_Types;
  // By type name: a theme's lookup is slow. The lister's thread and the GUI thread both ask.
  mutable QMutex m_IconsLock;
  mutable QHash<QString, QIcon> m_IconOfType;
};
