#pragma once

// Web pages and folders open through the desktop. When the application runs as root they open
// as the desktop user, so no browser or file manager ever runs with root rights.

#include <sys/types.h>

#include <QString>
#include <QUrl>
#include <QStringList>
#include <functional>

// Opens the address; false when nothing could be started.
bool OpenUrl(const QUrl& url);
// Opens a local folder or file.
bool OpenFile(const QString& path);

// The command that opens the address as the desktop user when running as root: runuser with an
// environment that reaches that user's session. Empty when the process is not root or the
// desktop user is root itself.
QStringList DesktopUserOpenCommand(const QUrl& url, uid_t processUid, uid_t desktopUid, const QString& desktopUser,
                                   const std::function<QString(const char*)>& environment);
