#pragma once

// Menu items and buttons that hand an address or a folder to the browser or file manager: when
// nothing could be opened, an alert says so and shows the address or path, so the user can open
// it by hand rather than wonder why the click did nothing.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

using DesktopOpener = std::function<bool(const QUrl&)>;

// Opens the address with the opener; on failure a window-modal alert over the window (or an
// application-modal one when there is none) names it. True when it was opened.
bool OpenUrlOrTell(const DesktopOpener& opener, const QUrl& url, QWidget* window);
// The same for a local folder or file.
bool OpenFileOrTell(const DesktopOpener& opener, const QString& path, QWidget* window);
