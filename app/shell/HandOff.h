#pragma once

// Menu items and buttons that hand an address or a folder to the browser or file manager: when
// nothing could be opened, an alert says so and shows the address or path, so the user can open
// it by hand rather than wonder why the click did nothing.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// Opens the address; false when nothing could be started. When what it started finds nothing to
// open the address with, it runs `notOpened` later, on the main thread (OpenUrl of DesktopOpen.h).
using DesktopOpener = std::function<bool(const QUrl& url, const std::function<void()>& notOpened)>;

// Opens the address with the opener; when nothing could be opened, at once or once the opener has
// said so, a window-modal alert over the window (or an application-modal one when there is none)
// names it. False when nothing could be started.
bool OpenUrlOrTell(const DesktopOpener& opener, const QUrl& url, QWidget* window);
// The same for a local folder or file.
bool OpenFileOrTell(const DesktopOpener& opener, const QString& path, QWidget* window);
