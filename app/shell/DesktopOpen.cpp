#include "DesktopOpen.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "CallersDisplay.h"
#include "ShellLog.h"
#include "StandardPaths.h"

QStringList DesktopOpenCommand(const QUrl& url, uid_t processUid, uid_t desktopUid, const QString& desktopUser,
                               const std::function<QString(const char*)>& environment) {
  const QStringList open = {QStringLiteral("xdg-open"), url.toString(QUrl::FullyEncoded)};
  if (processUid != 0 || desktopUid == 0 || desktopUser.isEmpty()) return open;
  const QString runtime = QStringLiteral("/run/user/%1").arg(desktopUid);
  QStringList command = {"/usr/sbin/runuser", "-u", desktopUser, "--", "/usr/bin/env",
                         "XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus"};
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) {
    const QString value = environment(name);
    if (!value.isEmpty()) command << QString::fromLatin1(name) + "=" + value;
  }
  return command + open;
}

bool OpenUrl(const QUrl& url, const std::function<void()>& notOpened) {
  if (!url.isValid() || url.isEmpty()) return false;
  // The caller's authority file and display socket as named: root reaches them through its own
  // descriptors.
  const auto environment = [](const char* name) {
    if (std::string(name) == "XAUTHORITY") return QString::fromStdString(CallersAuthorityFile());
    if (std::string(name) == "WAYLAND_DISPLAY") return QString::fromStdString(CallersWaylandDisplay());
    return qEnvironmentVariable(name);
  };
  const QStringList command = DesktopOpenCommand(url, geteuid(), foundation::DesktopUserId(),
                                                 QString::fromStdString(foundation::DesktopUserName()), environment);
  for (const QString& program : {command.first(), QStringLiteral("xdg-open")}) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
      NSLog("【日志】找不到 " + program.toStdString() + "，无法打开 " + url.toString().toStdString());
      return false;
    }
  }
  // Owned by the application, so its exit is heard; a browser it starts outlives it.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(command.first());
  process->setArguments(command.mid(1));
  // The opener and the browser it starts are the desktop user's programs: none of their standard
  // streams is the run's log (root's, open for reading and writing), and nothing else of this
  // run's stays open in them; QProcess's own pipe stays until the exec, close-on-exec as
  // everything else now is.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->setChildProcessModifier([] { ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC); });
  const QString shown = url.toString();
  QObject::connect(process, &QProcess::finished, process,
                   [process, notOpened, shown](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     if (status == QProcess::NormalExit && code == 0) return;
                     NSLog("【日志】无法打开 " + shown.toStdString());
                     if (notOpened) notOpened();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, notOpened, shown](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     process->deleteLater();
                     NSLog("【日志】无法打开 " + shown.toStdString());
                     if (notOpened) notOpened();
                   });
  process->start();
  return true;
}

bool OpenFile(const QString& path, const std::function<void()>& notOpened) {
  return OpenUrl(QUrl::fromLocalFile(path), notOpened);
}
