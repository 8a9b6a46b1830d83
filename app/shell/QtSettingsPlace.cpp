#include "QtSettingsPlace.h"

#include <QSettings>

#include "ReadDevices.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

namespace {

// A folder below a file: Qt cannot make it, so nothing is kept.
constexpr char kNowhere[] = "/dev/null/Mirendale";

void PointQtSettings() {
  // Qt writes its file by path and makes the folders it misses: as root acting for a user, that
  // would leave root's files and folders in the user's config folder. Nothing is kept then.
  const auto folder = foundation::ActsForAnotherUser()
                          ? std::nullopt
                          : foundation::NSUserDefaults::standardUserDefaults().writeFolder();
  const QString path = folder ? QString::fromStdString(*folder) : QString::fromLatin1(kNowhere);
  // Qt's folder chooser asks for the native format, which on Linux is the INI one.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace

void KeepQtSettingsWithOurs() {
  PointQtSettings();
  foundation::WhenDeviceRead(PointQtSettings);
}
