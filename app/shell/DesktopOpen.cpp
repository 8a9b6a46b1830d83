#include "DesktopOpen.h"

#include <unistd.h>

#include <QDesktopServices>
#include <QProcess>

#include "ShellLog.h"
#include "StandardPaths.h"

namespace {

bool OpenThroughDesktop(const QUrl& url) {
  const QStringList command =
      DesktopUserOpenCommand(url, geteuid(), foundation::DesktopUserId(),
                             QString::fromStdString(foundation::DesktopUserName()),
                             [](const char* name) { return qEnvironmentVariable(name); });
  if (command.isEmpty()) return QDesktopServices::openUrl(url);
  if (!QProcess::startDetached(command.first(), command.mid(1))) {
    NSLog("【日志】无法以桌面用户打开 " + url.toString().toStdString());
    return false;
  }
  return true;
}

}  // namespace

QStringList DesktopUserOpenCommand(const QUrl& url, uid_t processUid, uid_t desktopUid, const QString& desktopUser,
                                   const std::function<QString(const char*)>& environment) {
  if (processUid != 0 || desktopUid == 0 || desktopUser.isEmpty()) return {};
  const QString runtime = QStringLiteral("/run/user/%1").arg(desktopUid);
  QStringList command = {"/usr/sbin/runuser", "-u", desktopUser, "--", "/usr/bin/env",
                         "XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus"};
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) {
    const QString value = environment(name);
    if (!value.isEmpty()) command << QString::fromLatin1(name) + "=" + value;
  }
  command << "xdg-open" << url.toString(QUrl::FullyEncoded);
  return command;
}

bool OpenUrl(const QUrl& url) {
  if (!url.isValid() || url.isEmpty()) return false;
  return OpenThroughDesktop(url);
}

bool OpenFile(const QString& path) { return OpenUrl(QUrl::fromLocalFile(path)); }
