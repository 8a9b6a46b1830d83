#pragma once

// Web pages and folders open through the desktop. When the application runs as root they open
// as the desktop user, so no browser or file manager ever runs with root rights; and whatever
// runs gets /dev/null for its standard streams and no other descriptor of this run's.

#include <sys/types.h>

#include <QString>
#include <QUrl>
#include <QStringList>
#include <functional>

// Opens the address through xdg-open; false when nothing could be started. xdg-open ends at once,
// with a failure, when the desktop has no program for the address (no browser, no file manager);
// `notOpened` then runs on the main thread, so the caller can tell the user rather than leave the
// click without effect. A program it starts may keep it running: its end is never waited for.
bool OpenUrl(const QUrl& url, const std::function<void()>& notOpened = {});
// Opens a local folder or file.
bool OpenFile(const QString& path, const std::function<void()>& notOpened = {});

// The command that opens the address: xdg-open, run as the desktop user through runuser with an
// environment that reaches that user's session when the process is root and the desktop user is
// not.
QStringList DesktopOpenCommand(const QUrl& url, uid_t processUid, uid_t desktopUid, const QString& desktopUser,
                               const std::function<QString(const char*)>& environment);
